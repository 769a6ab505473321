/*
 * Takes accepted and reverse sockets through serve(), which builds a connection around each and
 * stores it in m_connections, the list that holds its message socket and keep-alive. An entry
 * leaves the list only in forget(), reached by queued calls when the socket disconnects or was
 * already dead when served. closeAllConnections() merely starts that path, so the list can still
 * hold entries when it returns.
 */
#include "qtabstractserverlxipc.h"

#include <QPointer>

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qtdeletelater.h"

QtAbstractServerLxIpc::QtAbstractServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode, bool cbor,
                                             bool keepAlive, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_headerMode(headerMode), m_cbor(cbor), m_keepAlive(keepAlive)
{
    if (m_server)
        connect(m_server.data(), &QtAbstractServer::newConnection, this, &QtAbstractServerLxIpc::onNewConnection);
}

void QtAbstractServerLxIpc::setKeepAliveClock(QtSteadyClock::Source clock)
{
    m_keepAliveClock = std::move(clock);
}

void QtAbstractServerLxIpc::onConnectionClosed(QSharedPointer<QtAbstractSocketLxIpc>)
{
}

void QtAbstractServerLxIpc::onNewConnection()
{
    if (m_server)
        serve(m_server->nextPendingConnection());
}

void QtAbstractServerLxIpc::addReverseConnection(QtAbstractServer::SocketPtr socket)
{
    if (socket && socket->parent() != this)
        socket->setParent(this);
    serve(std::move(socket));
}

void QtAbstractServerLxIpc::serve(QtAbstractServer::SocketPtr owned)
{
    if (!owned)
        return;
    QSharedPointer<QtAbstractSocket> socket = QtDeleteLater::share(owned.release());
    // Queued, so forget() releases the connection after the socket has finished emitting, not in
    // the middle of its signal.
    connect(socket.data(), &QtAbstractSocket::connectedStateChanged, this,
            &QtAbstractServerLxIpc::onSocketConnectedStateChanged, Qt::QueuedConnection);
    QSharedPointer<QtToggleSwitchMirrorObject> mirror;
    if (m_keepAlive)
        mirror = makeTrackedQObject<QtToggleSwitchMirrorObject>();
    // The root part wants the not-responding switch now, but the keep-alive that provides it needs
    // the message socket, which in turn needs the root part. The mirror breaks this circle: it is
    // handed over without a source and gets one below. Without keep-alive it is null.
    const QSharedPointer<QtAbstractLxIpcPart> root = createProcessor(socket, mirror);
    Connection c;
    c.socket = QSharedPointer<QtAbstractSocketLxIpc>(
        trackQObject(new QtAbstractSocketLxIpc(socket, root, m_headerMode, m_cbor, this)));
    if (m_keepAlive) {
        c.keepAlive = makeTrackedQObject<QtLxIpcConnectionKeepAlive>(c.socket);
        if (m_keepAliveClock)
            c.keepAlive->setClock(m_keepAliveClock);
        mirror->setSource(c.keepAlive->notResponding());
    }
    m_connections.append(c);
    // A peer that vanished before it was served brings no disconnection of its own.
    if (!socket->isConnected())
        QMetaObject::invokeMethod(
            this, [this, weak = socket.toWeakRef()] {
                // The weak pointer does not prolong the socket's life, and forget() does nothing
                // if the entry is already gone.
                if (auto s = weak.toStrongRef(); s && !s->isConnected())
                    forget(s.data());
            },
            Qt::QueuedConnection);
}

void QtAbstractServerLxIpc::onSocketConnectedStateChanged(bool isConnected)
{
    if (!isConnected)
        forget(sender());
}

void QtAbstractServerLxIpc::forget(const QObject* socket)
{
    for (int i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i).socket->socket().data() == socket) {
            // Taken out before the callbacks, so they see the list without it, while this copy
            // keeps the objects alive until the return.
            const Connection gone = m_connections.takeAt(i);
            onConnectionClosed(gone.socket);
            if (m_connections.isEmpty())
                emit allConnectionsClosed();
            return;
        }
    }
}

void QtAbstractServerLxIpc::closeAllConnections(bool abort)
{
    // A separate list, because handlers run by closing a socket could change m_connections; a
    // socket freed meanwhile is skipped.
    QList<QWeakPointer<QtAbstractSocket>> sockets;
    for (const auto& c : std::as_const(m_connections))
        sockets.append(c.socket->socket().toWeakRef());
    for (const auto& weak : sockets) {
        if (auto s = weak.toStrongRef()) {
            if (abort)
                s->abort();
            else
                s->disconnectFromServer();
        }
    }
}
