/*
 * Accepts TCP connections through m_base, runs the server side of the TLS handshake on them and
 * offers the encrypted ones to the consumer. A socket enters m_pending with its start time and
 * leaves it either for m_ready or for deletion; stopTracking cuts its signal links on the way out,
 * so one socket reports one outcome. A timer sweeps out handshakes that never end. The sockets
 * stay children of m_base until nextPendingConnection hands them over in a wrapper.
 */
#include "qtsslserver.h"

#include "qtapplogstream.h"
#include "qtsslserverprivatebase.h"
#include "qtsslsocket.h"

namespace {
QString peerOf(const QSslSocket* s)
{
    return s->peerAddress().toString() + ":" + QString::number(s->peerPort());
}
}

QtSslServer::QtSslServer(SocketFactory factory, SslErrorsAcceptor acceptor, QObject* parent)
    : QtAbstractServer(parent),
      m_factory(factory),
      m_acceptor(std::move(acceptor)),
      m_base(new QtSslServerPrivateBase(factory, this)),
      m_staleTimer(new QTimer(this))
{
    connect(m_base, &QTcpServer::newConnection, this, &QtSslServer::onBaseNewConnection);
    m_staleTimer->setInterval(staleCheckIntervalMs);
    connect(m_staleTimer, &QTimer::timeout, this, &QtSslServer::removeStaleSockets);
    m_staleTimer->start();
}

QtSslServer::~QtSslServer() = default;

void QtSslServer::setClock(QtSteadyClock::Source clock)
{
    m_clock = std::move(clock);
}

bool QtSslServer::listen(const QtSocketAddress& address)
{
    // Only the HostAddress kind can be bound; with port 0 the system picks a port, which
    // serverPort() then reports.
    if (address.m_type != QtSocketAddress::HostAddress)
        return false;
    return m_base->listen(address.m_address, address.m_port);
}

void QtSslServer::close()
{
    // This ends the accepting only: sockets already in m_pending or m_ready stay, and a running
    // handshake can still finish and emit newConnection.
    m_base->close();
    emit closed();
}

bool QtSslServer::hasPendingConnections() const
{
    return !m_ready.isEmpty();
}

void QtSslServer::onBaseNewConnection()
{
    while (m_base->hasPendingConnections()) {
        auto s = qobject_cast<QSslSocket*>(m_base->nextPendingConnection());
        OMX_ASSERT(s);
        if (!s)
            continue;
        emit gotConnection();
        // The peer may have gone while the socket was queued. Its disconnected signal would then
        // not come again, and a tracked entry would linger until the stale sweep.
        if (s->state() == QAbstractSocket::ConnectedState) {
            // Tracking comes first, so that any outcome of the handshake finds its signal links
            // and its entry in place.
            startTracking(s);
            s->startServerEncryption();
        } else {
            OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": dropping: connection lost ("
                            << s->errorString() << ")";
            s->deleteLater();
            emit gotConnectionInitFailure();
        }
    }
}

void QtSslServer::startTracking(QSslSocket* s)
{
    connect(s, &QSslSocket::encrypted, this, &QtSslServer::onPendingSocketEncrypted);
    connect(s, &QSslSocket::sslErrors, this, &QtSslServer::onPendingSocketSslErrors);
    connect(s, &QAbstractSocket::disconnected, this, &QtSslServer::onPendingSocketDisconnected);
    connect(s, &QAbstractSocket::errorOccurred, this, &QtSslServer::onPendingSocketErrorOccurred);
    m_pending.insert(s, m_clock());
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": waiting. Total pending: "
                    << m_pending.size();
}

void QtSslServer::stopTracking(QSslSocket* s)
{
    // The links go before the socket is closed or deleted; otherwise the resulting disconnected
    // signal would lead back into dropPending and count the failure twice.
    disconnect(s, &QSslSocket::encrypted, this, &QtSslServer::onPendingSocketEncrypted);
    disconnect(s, &QSslSocket::sslErrors, this, &QtSslServer::onPendingSocketSslErrors);
    disconnect(s, &QAbstractSocket::disconnected, this, &QtSslServer::onPendingSocketDisconnected);
    disconnect(s, &QAbstractSocket::errorOccurred, this, &QtSslServer::onPendingSocketErrorOccurred);
    auto it = m_pending.find(s);
    if (it != m_pending.end()) {
        const qint64 took = m_clock() - it.value();
        m_pending.erase(it);
        OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": processed (took " << took
                        << "ms). Total pending: " << m_pending.size();
    } else {
        OMX_LOG(4, 0x1) << "[QtSslServer]: unexpected unknown socket #" << peerOf(s);
    }
}

void QtSslServer::dropPending(QSslSocket* s)
{
    stopTracking(s);
    // The socket is usually the sender of the signal being handled, so it must outlive this call;
    // the event loop deletes it later.
    s->deleteLater();
    emit gotConnectionInitFailure();
}

void QtSslServer::onPendingSocketEncrypted()
{
    auto s = qobject_cast<QSslSocket*>(sender());
    if (!s)
        return;
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": encrypted";
    // From here on a disconnect no longer removes the socket, so the consumer may receive one that
    // has already been lost.
    stopTracking(s);
    // Queued before newConnection is emitted, so a slot can call nextPendingConnection at once.
    m_ready.append(s);
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending connection #" << peerOf(s) << ": enqueued. Queue size: "
                    << m_ready.size();
    emit newConnection();
}

void QtSslServer::onPendingSocketSslErrors(const QList<QSslError>& errors)
{
    auto s = qobject_cast<QSslSocket*>(sender());
    if (!s)
        return;
    // Without an acceptor, any SSL error drops the connection.
    if (m_acceptor && m_acceptor(s, errors)) {
        QStringList texts;
        for (const auto& e : errors)
            texts << e.errorString();
        OMX_LOG(4, 0x1) << "[QtSslServer]: socket #" << peerOf(s) << ": ignoring SSL errors ("
                        << texts.join(" /// ") << ")";
        // Must be called while the sslErrors signal is being handled; once it returns without this
        // call, Qt ends the connection.
        s->ignoreSslErrors();
        return;
    }
    OMX_LOG(4, 0x1) << "[QtSslServer]: socket #" << peerOf(s) << ": dropped: got SSL errors (" << s->errorString()
                    << ")";
    dropPending(s);
}

void QtSslServer::onPendingSocketDisconnected()
{
    auto s = qobject_cast<QSslSocket*>(sender());
    if (!s)
        return;
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": disconnected (" << s->errorString()
                    << ")";
    dropPending(s);
}

void QtSslServer::onPendingSocketErrorOccurred(QAbstractSocket::SocketError error)
{
    auto s = qobject_cast<QSslSocket*>(sender());
    if (!s)
        return;
    // Only logged. If the error ends the connection, the disconnected signal drops the socket; if
    // the handshake merely stalls, the sweep does.
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": error: " << int(error);
}

void QtSslServer::removeStaleSockets()
{
    const qint64 now = m_clock();
    // Collected first, because stopTracking erases from m_pending and would invalidate the
    // iterator of the loop.
    QList<QSslSocket*> stale;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (now - it.value() >= staleAfterMs)
            stale.append(it.key());
    }
    for (QSslSocket* s : stale) {
        OMX_LOG(4, 0x1) << "[QtSslServer]: pending socket #" << peerOf(s) << ": stale: dropping";
        stopTracking(s);
        s->disconnectFromHost();
        s->deleteLater();
        emit gotConnectionInitFailure();
    }
}

QtAbstractServer::SocketPtr QtSslServer::nextPendingConnection()
{
    if (m_ready.isEmpty())
        return SocketPtr();
    QSslSocket* s = m_ready.takeFirst();
    // Without this, m_base would still delete the socket as its child although the wrapper now
    // shares its ownership.
    s->setParent(nullptr);
    auto wrapper = new QtSslSocket(QtDeleteLater::share(s), nullptr);
    OMX_LOG(4, 0x1) << "[QtSslServer]: pending connection #" << peerOf(s) << ": dequeued. Queue size: "
                    << m_ready.size();
    // Listeners see the wrapper before the caller owns it, so they must not take ownership
    // themselves.
    emit newConnectionGotFromPending(wrapper);
    return SocketPtr(wrapper);
}

AbstractError QtSslServer::serverError() const
{
    return QtAbstractSocket::socketError(int(m_base->serverError()), m_base->errorString(), OMX_SOURCE);
}

QString QtSslServer::errorString() const
{
    return m_base->errorString();
}

bool QtSslServer::isListening() const
{
    return m_base->isListening();
}

QtSocketAddress QtSslServer::serverAddress() const
{
    return QtSocketAddress(m_base->serverAddress(), m_base->serverPort());
}

quint16 QtSslServer::serverPort() const
{
    return m_base->serverPort();
}

void QtSslServer::setProxy(const QNetworkProxy& proxy)
{
    m_base->setProxy(proxy);
}
