/*
 * Times a wait by a stored deadline rather than by the QTimer alone. restart() sets both, and
 * tick(), called by the timer or by hand, compares the clock with the deadline before it emits
 * timedOut.
 */
#include "lxipcwaitingtimer.h"

#include <QTimer>

LxIpcWaitingTimer::LxIpcWaitingTimer(QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_clock(QtSteadyClock::system())
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LxIpcWaitingTimer::tick);
}

void LxIpcWaitingTimer::setInterval(int ms)
{
    m_intervalMs = ms;
}

void LxIpcWaitingTimer::setClock(QtSteadyClock::Source clock)
{
    m_clock = clock ? std::move(clock) : QtSteadyClock::system();
}

void LxIpcWaitingTimer::restart()
{
    m_active = true;
    m_deadline = m_clock() + m_intervalMs;
    arm(m_intervalMs);
}

void LxIpcWaitingTimer::stop()
{
    m_active = false;
    m_timer->stop();
}

void LxIpcWaitingTimer::tick()
{
    if (!m_active)
        return;
    // With a 30000 ms interval restarted at 20000 the deadline is 50000, so a tick at 49999
    // re-arms for 1 ms.
    const qint64 remaining = m_deadline - m_clock();
    if (remaining > 0) {
        arm(remaining);
        return;
    }
    // Stopped before the signal, so a slot that calls restart() keeps its new wait.
    stop();
    emit timedOut();
}

void LxIpcWaitingTimer::arm(qint64 remainingMs)
{
    m_timer->start(int(qBound(qint64(0), remainingMs, qint64(m_intervalMs))));
}
