/*
 * One 20 s timer, running only while the socket is connected, drives both the sending and the
 * silence check. onTimer() judges the last send before it makes the next. sendNow() stamps
 * m_lastSend for automatic and requested messages alike, so a requested one also postpones the
 * next automatic one.
 */
#include "qtlxipcconnectionkeepalive.h"

#include "app/qt/qtqobjectstracker.h"

QtLxIpcConnectionKeepAlive::QtLxIpcConnectionKeepAlive(QSharedPointer<QtAbstractSocketLxIpc> socket, QObject* parent)
    : QObject(parent), m_socket(std::move(socket)),
      m_notResponding(makeTrackedQObject<QtToggleSwitchSimpleObject>())
{
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &QtLxIpcConnectionKeepAlive::onTimer);
    if (!m_socket)
        return;
    connect(m_socket.data(), &QtAbstractSocketLxIpc::gotKeepAliveMessage, this,
            &QtLxIpcConnectionKeepAlive::onGotConnectionKeepAliveMessage);
    if (auto s = m_socket->socket()) {
        connect(s.data(), &QtAbstractSocket::connectedStateChanged, this,
                &QtLxIpcConnectionKeepAlive::onConnectChanged);
        // A socket that is already connected won't signal it again, so the timer is started from
        // here.
        if (s->isConnected())
            onConnectChanged(true);
    }
}

void QtLxIpcConnectionKeepAlive::setClock(QtSteadyClock::Source clock)
{
    m_clock = std::move(clock);
}

void QtLxIpcConnectionKeepAlive::onConnectChanged(bool connected)
{
    if (connected) {
        // With -1 the first tick, 20 s after connecting, skips the checks and sends.
        m_lastSend = -1;
        m_lastReceipt = -1;
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void QtLxIpcConnectionKeepAlive::onGotConnectionKeepAliveMessage()
{
    m_lastReceipt = m_clock();
    if (m_timer.isActive())
        m_notResponding->setSwitchedOn(false);
}

void QtLxIpcConnectionKeepAlive::onTimer()
{
    if (m_lastSend >= 0) {
        const qint64 now = m_clock();
        const qint64 sinceSend = now - m_lastSend;
        // Example: after a first send at 20 s and no receipt so far, the tick at 40 s finds 20000
        // ms >= 15000 and switches on. Once something was received, it takes 120 s of silence.
        if (sinceSend >= graceAfterSendMs && (m_lastReceipt < 0 || now - m_lastReceipt >= silentLimitMs))
            m_notResponding->setSwitchedOn(true);
        if (sinceSend < sendEveryMs)
            return;
        if (m_notResponding->isSwitchedOn()) {
            if (m_unansweredSends > maxUnansweredSends)
                return;
            ++m_unansweredSends;
        } else {
            m_unansweredSends = 0;
        }
    }
    sendNow();
}

void QtLxIpcConnectionKeepAlive::doSendConnectionKeepAliveMessage()
{
    sendNow();
}

void QtLxIpcConnectionKeepAlive::sendNow()
{
    if (!m_timer.isActive() || !m_socket)
        return;
    m_lastSend = m_clock();
    m_socket->sendKeepAliveMessage();
}
