/*
 * Presents two possible connections as one socket. The mode decides whether current() is the
 * direct socket or the one a peer made to the own server, and only the current socket's signals
 * are relayed to the outside. connectToServer() and listen() switch the mode through setMode(),
 * which closes down the old side first. Consumers must fetch ioDevice() again after
 * ioDeviceChanged(), since the device behind this object is replaced.
 */
#include "qtadvancedclientsocket.h"

QtAdvancedClientSocket::QtAdvancedClientSocket(SocketPtr directSocket, ServerPtr ownServer, QObject* parent)
    : QtAbstractSocket(parent), m_direct(std::move(directSocket)), m_server(std::move(ownServer))
{
    // With both a socket and a server the start is direct; reverse is chosen only when the server
    // stands alone.
    m_mode = (m_server && !m_direct) ? ReverseConnection : DirectConnection;
    if (m_direct)
        relay(m_direct.get());
    if (m_server)
        connect(m_server.get(), &QtAbstractServer::newConnection, this,
                &QtAdvancedClientSocket::onClientServerNewConnection);
}

QtAdvancedClientSocket::~QtAdvancedClientSocket()
{
    // The owned sockets are released with deleteLater and so outlive this object for a while;
    // their signals must no longer be relayed.
    for (QtAbstractSocket* s : {m_direct.get(), m_reverse.get()}) {
        if (s)
            unrelay(s);
    }
}

QtAbstractSocket* QtAdvancedClientSocket::current() const
{
    return m_mode == DirectConnection ? m_direct.get() : m_reverse.get();
}

void QtAdvancedClientSocket::relay(QtAbstractSocket* s)
{
    connect(s, &QtAbstractSocket::connectedStateChanged, this, &QtAbstractSocket::connectedStateChanged);
    connect(s, &QtAbstractSocket::errorOccurred, this, &QtAbstractSocket::errorOccurred);
    connect(s, &QtAbstractSocket::stateChanged, this, &QtAbstractSocket::stateChanged);
}

void QtAdvancedClientSocket::unrelay(QtAbstractSocket* s)
{
    disconnect(s, nullptr, this, nullptr);
}

void QtAdvancedClientSocket::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    // Taken before anything is touched, so the end of the switch can tell whether state or
    // connection really differ.
    const SocketState oldState = state();
    const bool oldConnected = isConnected();
    if (QtAbstractSocket* s = current()) {
        // Cut off before disconnecting, or the old socket's closing signals would be passed on as
        // if they were the new mode's.
        unrelay(s);
        if (s->state() != UnconnectedState)
            s->disconnectFromServer();
    }
    // Leaving reverse mode drops the listener and the peer's socket; the direct socket is kept for
    // a later connectToServer().
    if (m_mode == ReverseConnection) {
        if (m_server && m_server->isListening())
            m_server->close();
        m_reverse.reset();
    }
    m_mode = mode;
    if (QtAbstractSocket* s = current())
        relay(s);
    // The new device is announced before the states. Going from a connected direct socket to
    // reverse mode without a peer emits stateChanged(UnconnectedState), then
    // connectedStateChanged(false).
    emit ioDeviceChanged();
    if (state() != oldState)
        emit stateChanged(state());
    if (isConnected() != oldConnected)
        emit connectedStateChanged(isConnected());
    emit modeChanged();
}

bool QtAdvancedClientSocket::listen(const QtSocketAddress& address)
{
    if (!m_server)
        return false;
    // The mode changes even if listening then fails, which lets lastError() report the server's
    // error. A server that listens already is kept as it is and the new address is not used.
    setMode(ReverseConnection);
    if (m_server->isListening())
        return true;
    return m_server->listen(address);
}

quint16 QtAdvancedClientSocket::serverPort() const
{
    return (m_mode == ReverseConnection && m_server) ? m_server->serverPort() : 0;
}

void QtAdvancedClientSocket::onClientServerNewConnection()
{
    if (!m_server)
        return;
    // Taken from the queue even if it is refused below; the owning pointer then releases it.
    SocketPtr incoming = m_server->nextPendingConnection();
    if (!incoming)
        return;
    // The first live reverse connection wins; later ones are refused.
    if (m_mode != ReverseConnection || (m_reverse && m_reverse->isConnected())) {
        incoming->abort();
        return;
    }
    const SocketState oldState = state();
    const bool oldConnected = isConnected();
    if (m_reverse)
        unrelay(m_reverse.get());
    m_reverse = std::move(incoming);
    relay(m_reverse.get());
    emit ioDeviceChanged();
    // The incoming socket can be connected before it is relayed, so its own signals came too early
    // and the change is announced from here.
    if (state() != oldState)
        emit stateChanged(state());
    if (isConnected() != oldConnected)
        emit connectedStateChanged(isConnected());
}

void QtAdvancedClientSocket::connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode)
{
    if (!m_direct)
        return;
    setMode(DirectConnection);
    m_direct->connectToServer(address, mode);
}

void QtAdvancedClientSocket::disconnectFromServer()
{
    // The listener closes first, so that no new peer is accepted while the present one is being
    // dropped.
    if (m_mode == ReverseConnection && m_server && m_server->isListening())
        m_server->close();
    if (QtAbstractSocket* s = current())
        s->disconnectFromServer();
}

void QtAdvancedClientSocket::abort()
{
    if (m_mode == ReverseConnection && m_server && m_server->isListening())
        m_server->close();
    if (QtAbstractSocket* s = current())
        s->abort();
}

QIODevice* QtAdvancedClientSocket::ioDevice() const
{
    QtAbstractSocket* s = current();
    return s ? s->ioDevice() : nullptr;
}

bool QtAdvancedClientSocket::isConnected() const
{
    QtAbstractSocket* s = current();
    return s && s->isConnected();
}

QtAbstractSocket::SocketState QtAdvancedClientSocket::state() const
{
    QtAbstractSocket* s = current();
    return s ? s->state() : UnconnectedState;
}

AbstractError QtAdvancedClientSocket::lastError() const
{
    // Without a reverse peer there is no socket to ask, so the server's error stands in, such as
    // that of a failed listen().
    if (QtAbstractSocket* s = current())
        return s->lastError();
    if (m_mode == ReverseConnection && m_server)
        return m_server->serverError();
    return {};
}
