/*
 * Accepts local socket connections, keeps those the caller check admits and relays messages
 * between them and the owner by number. Each admitted connection stands in two maps, object to
 * number and number to object, which are filled and emptied together. Incoming signals find their
 * number through the first, outgoing messages their connection through the second.
 */
#include "tasksprocessorlocalserver.h"

#include <QLocalSocket>

#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"

TasksProcessorLocalServer::TasksProcessorLocalServer(const QString& name, const AdminTasksCallerCheck& callerCheck,
                                                     QObject* parent)
    : QObject(parent), m_name(AdminTasksServerPath::resolve(name)), m_callerCheck(callerCheck)
{
    // A socket file left by a process that crashed would make listen() fail.
    QLocalServer::removeServer(m_name);
    connect(&m_server, &QLocalServer::newConnection, this, &TasksProcessorLocalServer::onNewConnection);
    // The client runs as the desktop user; the caller check decides who is served.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
}

TasksProcessorLocalServer::~TasksProcessorLocalServer()
{
    // Sockets closing with the server report their connections closed; the
    // registry must not hear of it while it goes.
    m_server.disconnect(this);
    // Connections are created as children of m_server, so this list reaches them.
    const QObjectList children = m_server.children();
    for (QObject* child : children)
        child->disconnect(this);
    m_server.close();
}

bool TasksProcessorLocalServer::start()
{
    return m_server.isListening() || m_server.listen(m_name);
}

void TasksProcessorLocalServer::stop()
{
    // Ends listening only: admitted connections stay open and are still served.
    if (m_server.isListening())
        m_server.close();
}

void TasksProcessorLocalServer::sendMessage(connection_id id, const QString& message)
{
    // An unknown or closed number gives null, and the message is dropped.
    if (TasksProcessorLocalServerConnection* connection = m_connectionsByNumber.value(id))
        connection->sendMessage(message);
}

void TasksProcessorLocalServer::onNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is drained.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (!m_callerCheck.admits(socket->socketDescriptor())) {
            // Nothing of a refused peer is read.
            socket->abort();
            delete socket;
            continue;
        }
        const connection_id number = m_nextNumber++;
        auto* connection = new TasksProcessorLocalServerConnection(socket, &m_server);
        connect(connection, &TasksProcessorLocalServerConnection::messageReceived, this,
                &TasksProcessorLocalServer::onConnectionMessageReceived);
        connect(connection, &TasksProcessorLocalServerConnection::connectionClosed, this,
                &TasksProcessorLocalServer::onConnectionClosed);
        // Taken before the inserts: the first connection reports the change, a second one finds
        // the map filled and does not.
        const bool wasEmpty = m_connectionsByNumber.isEmpty();
        m_numbersByConnection.insert(connection, number);
        m_connectionsByNumber.insert(number, connection);
        emit newConnection(number);
        if (wasEmpty)
            emit hasConnectionsChanged(true);
    }
}

void TasksProcessorLocalServer::onConnectionClosed()
{
    auto* connection = qobject_cast<TasksProcessorLocalServerConnection*>(sender());
    const auto found = m_numbersByConnection.constFind(connection);
    if (found == m_numbersByConnection.constEnd())
        return;
    // Copied before the removal, which invalidates the iterator.
    const connection_id number = found.value();
    m_numbersByConnection.remove(connection);
    m_connectionsByNumber.remove(number);
    if (QLocalSocket* socket = connection->socket())
        socket->deleteLater();
    // The connection is still emitting the signal that led here, so it must not be deleted
    // directly.
    connection->deleteLater();
    emit connectionClosed(number);
    // Both maps are already updated, so a listener such as AdminServiceRestart sees
    // hasConnections() false when the last client has gone.
    if (m_connectionsByNumber.isEmpty())
        emit hasConnectionsChanged(false);
}

void TasksProcessorLocalServer::onConnectionMessageReceived(const QString& message)
{
    auto* connection = qobject_cast<TasksProcessorLocalServerConnection*>(sender());
    const auto found = m_numbersByConnection.constFind(connection);
    // A connection no longer registered has no number, and its message is ignored.
    if (found != m_numbersByConnection.constEnd())
        emit messageReceived(found.value(), message);
}
