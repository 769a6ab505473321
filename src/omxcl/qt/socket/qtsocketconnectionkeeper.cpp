/*
 * Turns each loss of the socket into a delayed new attempt. A state change reaches
 * onSocketStateChanged, which passes a loss to scheduleReconnect; that arms the one-shot timer,
 * whose slot tries again through connectIfPossible. m_currentDelay holds the next wait and
 * m_scheduled keeps a second loss from restarting a running wait. No attempt goes out, not even
 * from forceConnect, until the keeper is enabled and has an address.
 */
#include "qtsocketconnectionkeeper.h"

#include <algorithm>

QtSocketConnectionKeeper::QtSocketConnectionKeeper(QSharedPointer<QtAbstractSocket> socket, QObject* parent)
    : QObject(parent), m_socket(std::move(socket))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtSocketConnectionKeeper::onScheduledReconnect);
    // Queued: react after the socket's own handling of the change has finished.
    if (m_socket)
        connect(m_socket.data(), &QtAbstractSocket::stateChanged, this, &QtSocketConnectionKeeper::onSocketStateChanged,
                Qt::QueuedConnection);
}

void QtSocketConnectionKeeper::setClock(QtSteadyClock::Source clock)
{
    m_clock = std::move(clock);
}

void QtSocketConnectionKeeper::setServerAddress(const QtSocketAddress& address)
{
    m_address = address;
}

void QtSocketConnectionKeeper::setReconnectDelays(int minimumMs, int maximumMs)
{
    if (minimumMs < 0 || maximumMs < minimumMs)
        return;
    m_minDelay = minimumMs;
    // With (0, 0) the maximum becomes 1, and the clamp below pulls a current delay of 300 down to
    // 1.
    m_maxDelay = maximumMs == 0 ? 1 : maximumMs;
    m_currentDelay = std::clamp(m_currentDelay, m_minDelay, m_maxDelay);
}

int QtSocketConnectionKeeper::scheduledDelayMs() const
{
    return m_timer.isActive() ? m_timer.interval() : -1;
}

void QtSocketConnectionKeeper::connectIfPossible()
{
    if (m_enabled && m_socket && m_socket->state() == QtAbstractSocket::UnconnectedState && !m_address.isEmpty())
        m_socket->connectToServer(m_address, QIODevice::ReadWrite);
}

bool QtSocketConnectionKeeper::lostToProxyAuth() const
{
    const AbstractError e = m_socket->lastError();
    return e.code == 13 && e.category == "QtAbstractSocketError";
}

void QtSocketConnectionKeeper::enable(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    // Disabling only ends the reconnecting; an open connection stays open.
    if (!value || !m_socket || m_socket->isConnected())
        return;
    m_currentDelay = m_minDelay;
    connectIfPossible();
}

void QtSocketConnectionKeeper::forceConnect()
{
    // A running timer is left alone; if it fires during this attempt, the state check in
    // connectIfPossible makes it do nothing.
    m_currentDelay = m_minDelay;
    connectIfPossible();
}

void QtSocketConnectionKeeper::onGotProxyAuth()
{
    if (m_socket && m_socket->state() == QtAbstractSocket::UnconnectedState && lostToProxyAuth())
        scheduleReconnect();
}

void QtSocketConnectionKeeper::onSocketStateChanged()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QtAbstractSocket::ConnectedState) {
        m_connectedSince = m_clock();
        return;
    }
    // Handled before the enabled check, so the start time is cleared even while disabled. A
    // connection of 2999 ms keeps the grown delay, one of 3000 ms starts again from the minimum.
    if (m_connectedSince >= 0) {
        if (m_clock() - m_connectedSince >= resetThresholdMs)
            m_currentDelay = m_minDelay;
        m_connectedSince = -1;
    }
    if (!m_enabled)
        return;
    if (m_socket->state() != QtAbstractSocket::UnconnectedState || m_address.isEmpty() || lostToProxyAuth())
        return;
    scheduleReconnect();
}

void QtSocketConnectionKeeper::scheduleReconnect()
{
    if (!m_enabled || m_scheduled)
        return;
    const int d = m_currentDelay;
    if (d == 0) {
        // The step after an immediate attempt is a tenth of the maximum, kept within 1 to 1000:
        // 50000 gives 1000 and 15 gives 1.
        m_currentDelay = std::clamp(m_maxDelay / 10, 1, 1000);
        connectIfPossible();
        return;
    }
    if (d != m_maxDelay)
        m_currentDelay = std::min(d * 2, m_maxDelay);
    m_scheduled = true;
    m_timer.start(d);
}

void QtSocketConnectionKeeper::onScheduledReconnect()
{
    m_timer.stop();
    // Cleared before connecting, or the next loss could not schedule anything.
    m_scheduled = false;
    connectIfPossible();
}
