#pragma once

#include "settings/abstractuidownloadsautoretrymanager.h"

#include <QSharedPointer>

class AbstractDownloadsAutoRetryManager;

// Automatic retries on the engine of this process; no state of its own.
class LocalUiDownloadsAutoRetryManager : public AbstractUiDownloadsAutoRetryManager
{
    Q_OBJECT
public:
    explicit LocalUiDownloadsAutoRetryManager(QSharedPointer<AbstractDownloadsAutoRetryManager> engine,
                                              QObject* parent = nullptr);
    ~LocalUiDownloadsAutoRetryManager() override;

    bool isErrorAutoRetryAllowedByUser(AbstractUiError* error) const override;
    // The engine stores it in its own thread; allowedErrorsChanged follows.
    void setErrorAllowAutoRetryByUser(AbstractUiError* error, bool allow) override;
    bool isErrorAutoRetryAllowedByCore(AbstractUiError* error) const override;
    bool isDownloadSetToAutoRetry(qint64 downloadId) const override;
    QDateTime retryTime(qint64 downloadId) const override;
    QList<qint64> downloadsIds() const override;
    QSet<DownloadErrorAllowedToAutoRetry> allowedErrors() const override;

private:
    QSharedPointer<AbstractDownloadsAutoRetryManager> m_engine;
};
