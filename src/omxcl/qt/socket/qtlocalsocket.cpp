/*
 * Adapts a QLocalSocket to the QtAbstractSocket interface, either one accepted by QtLocalServer or
 * a fresh one for a client. Names are resolved to paths as the server does it, so both ends meet
 * at the same place. Qt's signals pass through the private slots, which translate states and
 * errors, and m_connected is updated ahead of the signal that reports it.
 */
#include "qtlocalsocket.h"

#include "qtapplogstream.h"
#include "qtdeletelater.h"
#include "qt/misc/qtlocalserverpath.h"

QtLocalSocket::QtLocalSocket(QSharedPointer<QLocalSocket> socket, QObject* parent)
    : QtAbstractSocket(parent), m_socket(std::move(socket))
{
    // A client passes no socket and gets one of its own, a child of this object that is also held
    // by the shared pointer.
    if (!m_socket)
        m_socket = QtDeleteLater::share(new QLocalSocket(this));
    m_connected = m_socket->state() == QLocalSocket::ConnectedState;
    QLocalSocket* s = m_socket.data();
    connect(s, &QLocalSocket::errorOccurred, this, &QtLocalSocket::onError);
    connect(s, &QLocalSocket::connected, this, &QtLocalSocket::onSocketConnected);
    connect(s, &QLocalSocket::disconnected, this, &QtLocalSocket::onSocketDisconnected);
    connect(s, &QObject::destroyed, this, &QtLocalSocket::onSocketDestroyed);
    connect(s, &QLocalSocket::stateChanged, this, &QtLocalSocket::onSocketStateChanged);
}

QtLocalSocket::~QtLocalSocket()
{
    if (m_socket)
        m_socket->disconnect(this);
    // Released before QObject's destructor deletes the children: for a socket from share(),
    // dropping the last reference takes it off its parent and queues deleteLater.
    m_socket.reset();
}

void QtLocalSocket::connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode)
{
    // Only a local server name makes sense here; other address types are ignored without an error.
    if (!m_socket || address.m_type != QtSocketAddress::LocalServerName)
        return;
    m_socket->connectToServer(QtLocalServerPath::resolve(address.m_name), mode);
}

void QtLocalSocket::disconnectFromServer()
{
    if (m_socket)
        m_socket->disconnectFromServer();
}

void QtLocalSocket::abort()
{
    if (m_socket)
        m_socket->abort();
}

QIODevice* QtLocalSocket::ioDevice() const
{
    return m_socket.data();
}

bool QtLocalSocket::isConnected() const
{
    return m_connected;
}

QtAbstractSocket::SocketState QtLocalSocket::mapState(QLocalSocket::LocalSocketState state)
{
    // QLocalSocket has no host lookup, bound or listening state, so just four values are mapped;
    // any other number gives -1.
    switch (state) {
    case QLocalSocket::UnconnectedState: return UnconnectedState;
    case QLocalSocket::ConnectingState: return ConnectingState;
    case QLocalSocket::ConnectedState: return ConnectedState;
    case QLocalSocket::ClosingState: return ClosingState;
    }
    return SocketState(-1);
}

QtAbstractSocket::SocketState QtLocalSocket::state() const
{
    return m_socket ? mapState(m_socket->state()) : UnconnectedState;
}

AbstractError QtLocalSocket::localSocketError(int qtError, const QString& errorString, const char* source)
{
    // Qt's values 0 to 7 move up by one, so ServerNotFoundError, 2, gives 3. The two later ones
    // leave a gap in Qt's numbering and are packed in as 9 and 10; the rest, such as -1, stay 255.
    // Codes must be read together with the category name: 9 is an unsupported operation here, but
    // an address in use under "QtAbstractSocketError".
    int code = 255;
    if (qtError >= 0 && qtError <= 7)
        code = qtError + 1;
    else if (qtError == QLocalSocket::UnsupportedSocketOperationError)
        code = 9;
    else if (qtError == QLocalSocket::OperationError)
        code = 10;
    return AbstractError(code, "QtLocalSocketError", source ? source : "", errorString.toStdString());
}

AbstractError QtLocalSocket::lastError() const
{
    if (!m_socket)
        return {};
    return localSocketError(int(m_socket->error()), m_socket->errorString(), OMX_SOURCE);
}

void QtLocalSocket::onError(QLocalSocket::LocalSocketError socketError)
{
    // The socket may be gone by now, in which case the code is sent with an empty text.
    emit errorOccurred(localSocketError(int(socketError), m_socket ? m_socket->errorString() : QString(), OMX_SOURCE));
}

void QtLocalSocket::onSocketConnected()
{
    m_connected = true;
    emit connectedStateChanged(true);
}

void QtLocalSocket::onSocketDisconnected()
{
    m_connected = false;
    emit connectedStateChanged(false);
}

void QtLocalSocket::onSocketDestroyed()
{
    // QPointers are cleared before destroyed() is emitted, so the deleter made by share() finds
    // its guard null and leaves the object alone. From here on state() answers UnconnectedState.
    m_socket.reset();
}

void QtLocalSocket::onSocketStateChanged(QLocalSocket::LocalSocketState socketState)
{
    emit stateChanged(mapState(socketState));
}
