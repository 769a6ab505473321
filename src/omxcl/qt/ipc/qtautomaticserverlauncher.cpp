/*
 * Turns connection changes, launch results and one single-shot timer into calls to the wrapped
 * launcher. A drop or a failed launch goes to scheduleNextLaunchAttempt(), which either launches
 * at once or arms the timer; onTimeToLaunch() checks the state again before it starts anything.
 * m_launching is set in startLaunch() and cleared by the launcher's finish signal; together with
 * the running timer and m_connected it keeps a second attempt from being scheduled.
 */
#include "qtautomaticserverlauncher.h"

#include <QDateTime>

QtAutomaticServerLauncher::QtAutomaticServerLauncher(QSharedPointer<QtAbstractServerLauncher> launcher,
                                                     QObject* parent)
    : QObject(parent), m_launcher(std::move(launcher)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtAutomaticServerLauncher::onTimeToLaunch);
    if (m_launcher)
        connect(m_launcher.data(), &QtAbstractServerLauncher::launchServerFinished, this,
                &QtAutomaticServerLauncher::onLaunchServerFinished);
}

void QtAutomaticServerLauncher::setClock(WallClock clock)
{
    m_clock = std::move(clock);
}

int QtAutomaticServerLauncher::scheduledLaunchMs() const
{
    // QTimer::interval() is the full wait as it was set, not the time left.
    return m_timer.isActive() ? m_timer.interval() : -1;
}

void QtAutomaticServerLauncher::startLaunch()
{
    m_lastLaunch = m_clock();
    m_launching = true;
    if (m_launcher)
        m_launcher->launchServer();
}

void QtAutomaticServerLauncher::launchServer()
{
    if (m_connected)
        return;
    startLaunch();
}

void QtAutomaticServerLauncher::enable(bool isEnable)
{
    if (isEnable == m_enabled)
        return;
    m_enabled = isEnable;
    if (isEnable) {
        // With the times cleared the back-off never applies to this first launch.
        m_lastLaunch = m_lastConnected = m_lastDisconnected = 0;
        if (m_connected || m_launching || m_timer.isActive())
            return;
        launchServer();
    } else {
        m_timer.stop();
    }
}

void QtAutomaticServerLauncher::onConnectedStateChanged(bool isConnected)
{
    // A repeated report of the same state must not move the times, as the length of a connection
    // is measured from them.
    if (isConnected == m_connected)
        return;
    m_connected = isConnected;
    if (isConnected) {
        m_lastConnected = m_clock();
        m_timer.stop();
    } else {
        m_lastDisconnected = m_clock();
    }
    if (m_enabled && !m_connected)
        scheduleNextLaunchAttempt();
}

void QtAutomaticServerLauncher::scheduleNextLaunchAttempt()
{
    if (m_launching || m_timer.isActive() || m_connected)
        return;
    const qint64 since = m_clock() - m_lastLaunch;
    const bool shortLived = m_lastConnected == 0 || m_lastDisconnected - m_lastConnected < goodConnectionSecs;
    if (m_lastLaunch != 0 && since < backOffSecs && shortLived) {
        // Example: with no connection yet, a launch at 1000 s that fails at 1010 s gives since =
        // 10 and a wait of 170000 ms.
        m_timer.start(int((backOffSecs - since) * 1000));
        return;
    }
    launchServer();
}

void QtAutomaticServerLauncher::onTimeToLaunch()
{
    m_timer.stop();
    if (m_enabled && !m_launching && !m_connected)
        startLaunch();
}

void QtAutomaticServerLauncher::onLaunchServerFinished(AbstractError error)
{
    // The outcome of a launch someone else started is not ours to report.
    if (!m_launching)
        return;
    // Cleared before scheduling, because scheduleNextLaunchAttempt() returns at once while a
    // launch is marked as running.
    m_launching = false;
    if (error.code != 0 && m_enabled)
        scheduleNextLaunchAttempt();
    emit launchServerFinished(error);
}

void QtAutomaticServerLauncher::cancelScheduleNextLaunchAttempt()
{
    m_timer.stop();
}
