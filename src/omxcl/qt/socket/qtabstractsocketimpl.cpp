/*
 * Adapts a shared QAbstractSocket to the QtAbstractSocket interface. Calls go down to the Qt
 * socket and do nothing once the pointer is empty; its signals come back up through the private
 * slots, which convert states and errors before emitting them again. The connected flag is kept
 * here, while the state is read from the Qt socket on request.
 */
#include "qtabstractsocketimpl.h"

#include "qtapplogstream.h"

QtAbstractSocketImpl::QtAbstractSocketImpl(QSharedPointer<QAbstractSocket> socket, QObject* parent)
    : QtAbstractSocket(parent), m_socket(std::move(socket))
{
    OMX_ASSERT(m_socket);
    if (!m_socket)
        return;
    // A socket accepted by a server may be connected already and will not emit connected() again,
    // so the flag starts from its present state.
    m_connected = m_socket->state() == QAbstractSocket::ConnectedState;
    QAbstractSocket* s = m_socket.data();
    connect(s, &QAbstractSocket::errorOccurred, this, &QtAbstractSocketImpl::onError);
    connect(s, &QAbstractSocket::connected, this, &QtAbstractSocketImpl::onSocketConnected);
    connect(s, &QAbstractSocket::disconnected, this, &QtAbstractSocketImpl::onSocketDisconnected);
    connect(s, &QObject::destroyed, this, &QtAbstractSocketImpl::onSocketDestroyed);
    connect(s, &QAbstractSocket::stateChanged, this, &QtAbstractSocketImpl::onSocketStateChanged);
}

QtAbstractSocketImpl::~QtAbstractSocketImpl()
{
    // Other holders of the shared pointer may keep the Qt socket alive, so its signals are cut
    // from this object before the reference is dropped.
    if (m_socket)
        m_socket->disconnect(this);
    m_socket.reset();
}

void QtAbstractSocketImpl::connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode)
{
    if (!m_socket)
        return;
    // A host name is looked up by Qt and may resolve to IPv4 or IPv6. An address of any other type
    // is ignored without an error.
    if (address.m_type == QtSocketAddress::HostAddress)
        m_socket->connectToHost(address.m_address, address.m_port, mode);
    else if (address.m_type == QtSocketAddress::HostName)
        m_socket->connectToHost(address.m_host, address.m_port, mode, QAbstractSocket::AnyIPProtocol);
}

void QtAbstractSocketImpl::disconnectFromServer()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

void QtAbstractSocketImpl::abort()
{
    if (m_socket)
        m_socket->abort();
}

QIODevice* QtAbstractSocketImpl::ioDevice() const
{
    return m_socket.data();
}

bool QtAbstractSocketImpl::isConnected() const
{
    return m_connected;
}

QtAbstractSocket::SocketState QtAbstractSocketImpl::mapState(QAbstractSocket::SocketState state)
{
    const int s = int(state);
    // The cast relies on both enums using the same numbers: 3 is ConnectedState in each, while 7
    // would give -1.
    return (s >= 0 && s <= 6) ? SocketState(s) : SocketState(-1);
}

QtAbstractSocket::SocketState QtAbstractSocketImpl::state() const
{
    return m_socket ? mapState(m_socket->state()) : UnconnectedState;
}

AbstractError QtAbstractSocketImpl::lastError() const
{
    if (!m_socket)
        return {};
    return socketError(int(m_socket->error()), m_socket->errorString(), OMX_SOURCE);
}

void QtAbstractSocketImpl::onError(QAbstractSocket::SocketError socketError)
{
    // The qualified name is needed because the parameter socketError hides the inherited function.
    // The text is read from the socket, as the signal carries the code alone.
    emit errorOccurred(QtAbstractSocket::socketError(int(socketError),
                                                     m_socket ? m_socket->errorString() : QString(), OMX_SOURCE));
}

void QtAbstractSocketImpl::onSocketConnected()
{
    // Set before the signal, so that a slot calling isConnected() sees the new value.
    m_connected = true;
    emit connectedStateChanged(true);
}

void QtAbstractSocketImpl::onSocketDisconnected()
{
    m_connected = false;
    emit connectedStateChanged(false);
}

void QtAbstractSocketImpl::onSocketDestroyed()
{
    // The Qt socket is gone; the deleter must not run on it again.
    m_socket.reset();
}

void QtAbstractSocketImpl::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    emit stateChanged(mapState(state));
}
