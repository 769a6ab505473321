/*
 * Runs a QLocalServer behind the QtAbstractServer interface. listen() resolves the name to a path
 * and clears a dead server's leftover before binding. Each arriving connection has its peer's uid
 * compared with the allowed one and then waits in m_ready, from where nextPendingConnection()
 * wraps it in a QtLocalSocket and gives it to the caller. There is no set-up phase, so
 * gotConnection() is not emitted.
 */
#include "qtlocalserver.h"

#include <QFileInfo>
#include <unistd.h>

#include "qtapplogstream.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"

QtLocalServer::QtLocalServer(QObject* parent)
    : QtAbstractServer(parent), m_server(new QLocalServer(this)), m_allowedUid(qint64(::getuid()))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &QtLocalServer::onQtNewConnection);
}

QtLocalServer::~QtLocalServer()
{
    // Connections nobody took are released here; an entry whose socket is already destroyed reads
    // as null.
    for (const auto& s : std::as_const(m_ready)) {
        if (s)
            s->deleteLater();
    }
}

void QtLocalServer::setAllowedPeerUid(qint64 uid)
{
    m_allowedUid = uid;
}

bool QtLocalServer::listen(const QtSocketAddress& address)
{
    // Cleared on each attempt, or an old refusal would hide the QLocalServer's own errors in
    // serverError().
    m_ownError = {};
    if (address.m_type == QtSocketAddress::SocketDescriptor)
        return m_server->listen(address.m_descriptor);
    if (address.m_type != QtSocketAddress::LocalServerName)
        return false;

    const QString path = QtLocalServerPath::resolve(address.m_name);
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // A live owner keeps its socket; only the leftover of a dead one goes.
        if (QtLocalServerPath::isServerAlive(path)) {
            // QLocalServer was not asked to listen and has no error to show, so one is recorded
            // here: AddressInUseError, 8 in Qt, gives code 9.
            m_ownError = QtAbstractSocket::socketError(int(QAbstractSocket::AddressInUseError),
                                                       QStringLiteral("another server listens on %1").arg(path),
                                                       OMX_SOURCE);
            OMX_LOG_DEFAULT << "[QtLocalServer]: not listening, the server is running already: " << path;
            return false;
        }
        // A failed removal is only logged; the listen() below still runs and decides the result.
        if (!QLocalServer::removeServer(path))
            OMX_LOG_DEFAULT << "ASSERTION FAILED: QLocalServer::removeServer( addr.m_name), " OMX_SOURCE;
    }
    return m_server->listen(path);
}

void QtLocalServer::close()
{
    m_server->close();
    emit closed();
}

bool QtLocalServer::hasPendingConnections() const
{
    return !m_ready.isEmpty();
}

void QtLocalServer::onQtNewConnection()
{
    // Several connections may be waiting, so the queue is emptied in one go.
    while (m_server->hasPendingConnections()) {
        QLocalSocket* s = m_server->nextPendingConnection();
        if (!s)
            break;
        const qint64 uid = QtLocalServerPath::peerUid(s->socketDescriptor());
        // A negative uid is refused whatever the allowed value is. With 1000 allowed, a peer of
        // 1000 is queued, while 1001 or -1 is aborted.
        if (uid < 0 || uid != m_allowedUid) {
            OMX_LOG_DEFAULT << "[QtLocalServer]: refused a connection of another user (uid " << uid << ")";
            s->abort();
            s->deleteLater();
            continue;
        }
        // Queued before the signal, so a slot can take it at once.
        m_ready.enqueue(s);
        emit newConnection();
    }
}

QtAbstractServer::SocketPtr QtLocalServer::nextPendingConnection()
{
    while (!m_ready.isEmpty()) {
        QPointer<QLocalSocket> s = m_ready.dequeue();
        if (!s)
            continue;
        // Detached from the QLocalServer, which would otherwise delete the socket along with
        // itself.
        s->setParent(nullptr);
        auto wrapper = new QtLocalSocket(QtDeleteLater::share(s.data()), nullptr);
        // Listeners get a plain pointer to watch; ownership goes to the caller through the return
        // value. With no live socket left the result is empty, so callers must test it.
        emit newConnectionGotFromPending(wrapper);
        return SocketPtr(wrapper);
    }
    return SocketPtr();
}

AbstractError QtLocalServer::serverError() const
{
    if (m_ownError.isError())
        return m_ownError;
    return QtAbstractSocket::socketError(int(m_server->serverError()), m_server->errorString(), OMX_SOURCE);
}

QString QtLocalServer::errorString() const
{
    if (m_ownError.isError())
        return QString::fromStdString(m_ownError.description);
    return m_server->errorString();
}

bool QtLocalServer::isListening() const
{
    return m_server->isListening();
}

QtSocketAddress QtLocalServer::serverAddress() const
{
    return QtSocketAddress(m_server->serverName());
}

quint16 QtLocalServer::serverPort() const
{
    // Local sockets are named by path and have no port.
    return 0;
}

void QtLocalServer::setProxy(const QNetworkProxy&)
{
}
