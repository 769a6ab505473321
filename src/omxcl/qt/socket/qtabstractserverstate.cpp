/*
 * Tracks a server's connections through its signals. A connection is counted in m_settingUp while
 * it is set up, is asked of the server while it waits, and sits in m_live from the moment it is
 * taken until its socket disconnects, fails or is destroyed. The slots alter this state through
 * change(), which compares the answer before and after.
 */
#include "qtabstractserverstate.h"

QtAbstractServerState::QtAbstractServerState(QSharedPointer<QtAbstractServer> server, QObject* parent)
    : QObject(parent), m_server(std::move(server))
{
    if (!m_server)
        return;
    connect(m_server.data(), &QtAbstractServer::gotConnection, this, &QtAbstractServerState::onGotConnection);
    connect(m_server.data(), &QtAbstractServer::gotConnectionInitFailure, this,
            &QtAbstractServerState::onGotConnectionInitFailure);
    connect(m_server.data(), &QtAbstractServer::newConnectionGotFromPending, this,
            &QtAbstractServerState::onNewConnectionGotFromPending);
}

bool QtAbstractServerState::hasConnections() const
{
    return !m_live.isEmpty() || m_settingUp != 0 || (m_server && m_server->hasPendingConnections());
}

template <class F>
void QtAbstractServerState::change(F&& f)
{
    // Only a flip of the answer is announced: a second live socket beside the first emits nothing,
    // the removal of the last one does.
    const bool before = hasConnections();
    f();
    if (hasConnections() != before)
        emit hasConnectionsChanged();
}

void QtAbstractServerState::onGotConnection()
{
    change([this] { ++m_settingUp; });
}

void QtAbstractServerState::onGotConnectionInitFailure()
{
    change([this] {
        if (m_settingUp > 0)
            --m_settingUp;
    });
}

void QtAbstractServerState::onNewConnectionGotFromPending(QtAbstractSocket* socket)
{
    change([this, socket] {
        // A server without a set-up phase, such as QtLocalServer, never raised the counter, so it
        // must not drop below zero here.
        if (m_settingUp != 0)
            --m_settingUp;
        if (!socket)
            return;
        m_live.insert(socket);
        connect(socket, &QtAbstractSocket::connectedStateChanged, this,
                &QtAbstractServerState::onSocketConnectedStateChanged);
        connect(socket, &QtAbstractSocket::errorOccurred, this, &QtAbstractServerState::onSocketError);
        connect(socket, &QObject::destroyed, this, &QtAbstractServerState::onSocketDestroyed);
    });
}

void QtAbstractServerState::onSocketConnectedStateChanged(bool isConnected)
{
    if (!isConnected)
        onSocketDead(sender());
}

void QtAbstractServerState::onSocketError(AbstractError)
{
    onSocketDead(sender());
}

void QtAbstractServerState::onSocketDestroyed(QObject* s)
{
    // The pointer serves as a set key and is not dereferenced, as the object is already being
    // destroyed.
    onSocketDead(s ? s : sender());
}

void QtAbstractServerState::onSocketDead(QObject* socket)
{
    // One socket may arrive here up to three times, by error, disconnect and destruction; removing
    // an absent key changes nothing, so the repeats stay silent.
    change([this, socket] { m_live.remove(socket); });
}
