#pragma once

#include <QSharedPointer>
#include <QWeakPointer>
#include <atomic>

#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"

class AbstractDownloadsModulesTools;
class AppServerQueryHelper;
class StatsToSendWithAutoUpdate;

// Tells whether the Internet can be reached now by one small web download to
// the update-check address; the check doubles as the submission of the
// update statistics when they are set. Lives in the Network thread.
class AppNetworkOnlineStateForcedChecker : public QtNetworkOnlineStateForcedChecker
{
    Q_OBJECT
public:
    static const char* const CheckPath;

    AppNetworkOnlineStateForcedChecker(QWeakPointer<AbstractDownloadsModulesTools> modulesTools,
                                       QWeakPointer<AppServerQueryHelper> serverQueryHelper,
                                       QObject* parent = nullptr);
    ~AppNetworkOnlineStateForcedChecker() override;

    void setUpdateStatistics(QWeakPointer<StatsToSendWithAutoUpdate> statistics);

    bool lastFailureWasHttpError() const override;

public slots:
    void check() override;
    void onDownloadRunning(bool isRunning);

private:
    QWeakPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QWeakPointer<AppServerQueryHelper> m_serverQueryHelper;
    QWeakPointer<StatsToSendWithAutoUpdate> m_updateStatistics;
    std::atomic<bool> m_lastErrorIsHttpError{false};
};
