/*
 * Listens on a TCP port, writes a token to each peer that connects and waits for one to echo it.
 * Control runs through socket signals: onNewConnection sends, onSocketReadyRead compares and sets
 * m_passed, and onSocketDisconnected then calls finish, which resets the state and emits finished.
 */
#include "qt/network/qttcpnetworkreachabilitytester.h"

#include "qtapplogstream.h"

#include <QTcpServer>

QtTcpNetworkReachabilityTester::QtTcpNetworkReachabilityTester(QObject* parent) : QObject(parent) {}

void QtTcpNetworkReachabilityTester::setProxy(const QNetworkProxy& proxy)
{
    // Counts from the next test; a server already made keeps the proxy it was given.
    m_proxy = proxy;
}

void QtTcpNetworkReachabilityTester::test(const QByteArray& token, const QHostAddress& address, quint16 port)
{
    // An empty token would match a read of zero bytes, so any peer that sent something would pass.
    if (m_server || token.isEmpty())
        return;
    m_server = new QTcpServer(this);
    m_server->setProxy(m_proxy);
    m_token = token;
    m_running = true;
    connect(m_server, &QTcpServer::newConnection, this, &QtTcpNetworkReachabilityTester::onNewConnection);
    if (!m_server->listen(address, port))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_server->listen(address, port), " OMX_SOURCE;
}

quint16 QtTcpNetworkReachabilityTester::serverPort() const
{
    return m_server && m_running ? m_server->serverPort() : 0;
}

void QtTcpNetworkReachabilityTester::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!m_running)
            continue;
        connect(socket, &QTcpSocket::readyRead, this, &QtTcpNetworkReachabilityTester::onSocketReadyRead);
        connect(socket, &QTcpSocket::errorOccurred, this, &QtTcpNetworkReachabilityTester::onSocketError);
        connect(socket, &QTcpSocket::disconnected, this, &QtTcpNetworkReachabilityTester::onSocketDisconnected);
        socket->write(m_token);
    }
}

void QtTcpNetworkReachabilityTester::onSocketReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || !m_running || m_passed)
        return;
    // The echo may come in pieces: with 10 of 16 bytes there, they stay unread until a later
    // readyRead.
    if (socket->bytesAvailable() < m_token.size())
        return;
    if (socket->read(m_token.size()) == m_token) {
        m_passed = true;
        return;
    }
    // Our slots go first, so closing a peer with a wrong echo does not reach onSocketDisconnected.
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
}

void QtTcpNetworkReachabilityTester::onSocketError(QAbstractSocket::SocketError) {}

void QtTcpNetworkReachabilityTester::onSocketDisconnected()
{
    if (m_running && m_passed)
        finish();
}

void QtTcpNetworkReachabilityTester::finish()
{
    m_server->disconnect(this);
    m_server->close();
    // Runs inside a signal of a socket the server owns, so the deletion must wait for the event
    // loop.
    m_server->deleteLater();
    m_server = nullptr;
    m_token.clear();
    // The result is copied and the state reset before the signal, so a slot may start the next
    // test at once.
    const bool result = m_passed;
    m_passed = false;
    m_running = false;
    emit finished(result);
}
