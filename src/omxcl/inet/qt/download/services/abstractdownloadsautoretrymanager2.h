#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTopmostLogics;
class AbstractDownloadsTracker;
class QtAppLastShutDownTimeManager;

// Once, right after the engine is built: starts again the downloads that
// failed close to the last system shutdown (up to 180 s after it) or, without
// one, to the last quit of the application (30 s either side).
class AbstractDownloadsAutoRetryManager2 : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    AbstractDownloadsAutoRetryManager2(QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager,
                                       QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                       QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                       QSharedPointer<AbstractDownloadsTracker> tracker, QObject* parent = nullptr);
    ~AbstractDownloadsAutoRetryManager2() override;

    // For tests: "now", against which a remembered time from the future is refused.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private slots:
    void processDownloads();

private:
    QSharedPointer<QtAppLastShutDownTimeManager> m_lastShutDownTimeManager;
    QSharedPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    Clock m_clock;
};
