/*
 * Opens a framed connection to a server's socket path and lets traffic through only after the
 * peer's uid has been compared with the expected one. The connection object reports raw events;
 * the slots here pass them on as connected(), messageReceived() and disconnected() only for a
 * verified peer. The verdict is kept in m_peerVerified and m_peerRefused. connectToServer() must
 * come first, since it creates the socket and clears both flags; until then the waits return
 * false.
 */
#include "qt/admintasksprocessor/tasksprocessorlocalclient.h"

#include <QDir>
#include <QLocalSocket>

#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtapplogstream.h"

TasksProcessorLocalClient::TasksProcessorLocalClient(const QString& serverName, QObject* parent)
    : QObject(parent), m_serverName(serverName)
{
}

void TasksProcessorLocalClient::connectToServer()
{
    // A verdict holds for one socket only, so each attempt starts without one.
    m_peerVerified = false;
    m_peerRefused = false;
    m_socket = new QLocalSocket(this);
    // Made before connecting: a local socket may report connected at once.
    m_connection = new TasksProcessorLocalServerConnection(m_socket, this);
    connect(m_connection, &TasksProcessorLocalServerConnection::connectionEstablished, this,
            &TasksProcessorLocalClient::onConnectionEstablished);
    connect(m_connection, &TasksProcessorLocalServerConnection::connectionClosed, this,
            &TasksProcessorLocalClient::onConnectionClosed);
    connect(m_connection, &TasksProcessorLocalServerConnection::messageReceived, this,
            &TasksProcessorLocalClient::onConnectionMessage);
    // A bare name would be looked up in a folder that everybody can write to.
    if (!QDir::isAbsolutePath(m_serverName)) {
        OMX_LOG_DEFAULT << "[TasksProcessorLocalClient]: not connecting to a server without a full path: "
                        << m_serverName;
        // Marked as refused so that waitForConnected() returns false at once instead of waiting on
        // a socket that was never opened.
        m_peerRefused = true;
        return;
    }
    m_socket->connectToServer(m_serverName, QIODevice::ReadWrite);
}

bool TasksProcessorLocalClient::verifyPeer()
{
    if (m_peerVerified)
        return true;
    // Not being connected yet sets no verdict, so a later call can still succeed.
    if (m_peerRefused || !m_connection || !m_connection->isConnected())
        return false;
    const qint64 uid = QtLocalServerPath::peerUid(m_socket->socketDescriptor());
    if (uid != m_expectedServerUid) {
        OMX_LOG_DEFAULT << "[TasksProcessorLocalClient]: refused the server at " << m_serverName << ": it runs as uid "
                        << uid << ", not " << m_expectedServerUid;
        // Set before abort(), which can report the closing while it runs. With the default
        // expectation of 0, a server running as uid 501 ends here.
        m_peerRefused = true;
        m_socket->abort();
        return false;
    }
    m_peerVerified = true;
    return true;
}

bool TasksProcessorLocalClient::isConnected() const
{
    // m_peerVerified stays true after the server goes away, so the live state has to be tested
    // too.
    return m_peerVerified && m_connection && m_connection->isConnected();
}

bool TasksProcessorLocalClient::waitForConnected(int msecs)
{
    // The connected signal may have run verifyPeer() already; the kept verdict makes the second
    // call harmless.
    return m_connection && !m_peerRefused && m_connection->waitForConnected(msecs) && verifyPeer();
}

bool TasksProcessorLocalClient::waitForBytesWritten(int msecs)
{
    return isConnected() && m_connection->waitForBytesWritten(msecs);
}

void TasksProcessorLocalClient::sendMessage(const QString& message)
{
    // Messages are not queued: one sent before the connection is up is lost, so wait for
    // waitForConnected() or connected() first.
    if (!verifyPeer()) {
        OMX_LOG_DEFAULT << "[TasksProcessorLocalClient]: not connected to " << m_serverName << ", message dropped";
        return;
    }
    m_connection->sendMessage(message);
}

void TasksProcessorLocalClient::onConnectionEstablished()
{
    if (verifyPeer())
        emit connected();
}

void TasksProcessorLocalClient::onConnectionMessage(const QString& message)
{
    // onMessageReceived() is virtual, so this test also keeps an unverified peer's frames from an
    // override.
    if (m_peerVerified)
        onMessageReceived(message);
}

void TasksProcessorLocalClient::onMessageReceived(const QString& message)
{
    emit messageReceived(message);
}

void TasksProcessorLocalClient::onConnectionClosed()
{
    // A refused peer was never announced by connected(), so its closing is not announced either.
    if (m_peerVerified)
        emit disconnected();
}
