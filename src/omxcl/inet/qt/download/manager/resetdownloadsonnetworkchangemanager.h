#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsAutoStartManager;
class AbstractDownloadsManager;
class QtNetworkInformation;

// When the default network changes, running downloads that can resume and
// downloads that failed with a network error just before are restarted
// through the auto-start manager: their connections may be dead, or the
// change may have caused the error. Engine thread.
class ResetDownloadsOnNetworkChangeManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 RecentErrorMs = 3000;

    // The clock defaults to the current time.
    ResetDownloadsOnNetworkChangeManager(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                         QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
                                         QSharedPointer<QtNetworkInformation> networkInformation,
                                         QObject* parent = nullptr, Clock clock = {});
    ~ResetDownloadsOnNetworkChangeManager() override;

private slots:
    void onNetworkTypeChanged();

private:
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<QtNetworkInformation> m_networkInformation;
    Clock m_clock;
};
