#pragma once

#include <QSharedPointer>
#include <QTimer>
#include <functional>

#include "qtabstractserverlauncher.h"

// Decides when to start the server: at once when switched on, again whenever
// the connection drops, but not more often than every 180 s unless the last
// start led to a connection that lasted at least 15 s.
class QtAutomaticServerLauncher : public QObject
{
    Q_OBJECT
public:
    using WallClock = std::function<qint64()>; // whole seconds

    static constexpr qint64 backOffSecs = 180;
    static constexpr qint64 goodConnectionSecs = 15;

    QtAutomaticServerLauncher(QSharedPointer<QtAbstractServerLauncher> launcher, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    bool isLaunching() const { return m_launching; }
    // The wait before the next attempt, -1 when none is scheduled.
    int scheduledLaunchMs() const;

    // For tests: the wall clock in whole seconds.
    void setClock(WallClock clock);

signals:
    void launchServerFinished(AbstractError error);

public slots:
    void enable(bool isEnable);
    void launchServer();
    void onConnectedStateChanged(bool isConnected);
    void onLaunchServerFinished(AbstractError error);
    void scheduleNextLaunchAttempt();
    void cancelScheduleNextLaunchAttempt();
    void onTimeToLaunch();

private:
    void startLaunch();

    QSharedPointer<QtAbstractServerLauncher> m_launcher;
    bool m_enabled = false;
    qint64 m_lastLaunch = 0;
    qint64 m_lastConnected = 0;
    qint64 m_lastDisconnected = 0;
    bool m_launching = false;
    bool m_connected = false;
    QTimer m_timer;
    WallClock m_clock;
};
