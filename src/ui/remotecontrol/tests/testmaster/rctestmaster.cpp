/*
 * Plays the master server for tests: it issues identities, tests them, probes ports, keeps the
 * status of servers and brings clients and servers together. A connection becomes a peer with a
 * message part; the part passes its messages to onMessage(), which picks a handler by "name", and
 * the handler answers through reply(). Events for the other side go through send(). A second
 * listener takes relay connections, which are matched by certificate name to the pairs noted by a
 * proxy request and then piped into each other.
 */
#include "rctestmaster.h"

#include "app/qt/abstracterror.h"
#include "app/qt/abstracterrorkeyvalue.h"
#include "qtabstractsocketlxipc.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "rctestmasterpart.h"

#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

QString masterText(const QVariantHash& m, const char* key)
{
    return m.value(QLatin1String(key)).toString();
}

QVariantHash masterError(int code, const char* description)
{
    return toVariantHash(AbstractError(code, "GenericError", "rctestmaster", description));
}

// The last reference may be dropped while the socket is still emitting a signal, so the deletion
// waits for the event loop.
QSharedPointer<QtAbstractSocket> masterShare(QtAbstractServer::SocketPtr socket)
{
    return QSharedPointer<QtAbstractSocket>(socket.release(), [](QtAbstractSocket* s) { s->deleteLater(); });
}

} // namespace

// Passes itself along, because the master finds the sending peer by its part.
void RcTestMasterPart::processLx(QVariantHash hash)
{
    m_master->onMessage(this, hash);
}

RcTestMaster::RcTestMaster(const QSslCertificate& cert, const QSslKey& key, QSslCertificate caCert,
                           Switches switches, QObject* parent)
    : QObject(parent), m_cert(cert), m_key(key), m_caCert(std::move(caCert)), m_switches(std::move(switches))
{
}

// Peers have no QObject parent and are deleted here; the two servers are children of the master
// and go with it.
RcTestMaster::~RcTestMaster()
{
    qDeleteAll(m_peers);
}

QtSslServer* RcTestMaster::makeServer()
{
    const QSslCertificate cert = m_cert;
    const QSslKey key = m_key;
    const QSslCertificate ca = m_caCert;
    // Peers come with or without a certificate; the master judges it itself.
    return new QtSslServer(
        [cert, key, ca] {
            auto* socket = new QSslSocket;
            QSslConfiguration c = socket->sslConfiguration();
            c.setLocalCertificate(cert);
            c.setPrivateKey(key);
            c.setCaCertificates({ca});
            // QueryPeer asks for a certificate without demanding one, so an instance that has no
            // identity yet can connect and request its first.
            c.setPeerVerifyMode(QSslSocket::QueryPeer);
            socket->setSslConfiguration(c);
            return socket;
        },
        [](QSslSocket*, const QList<QSslError>&) { return true; }, this);
}

// The signals are connected before listening starts. Only the main server takes the given port;
// the relay uses one chosen by the system, and port() and relayPort() give 0 before this call.
bool RcTestMaster::listen(quint16 port)
{
    m_server = makeServer();
    m_relay = makeServer();
    connect(m_server, &QtAbstractServer::newConnection, this, &RcTestMaster::onNewConnection);
    connect(m_relay, &QtAbstractServer::newConnection, this, &RcTestMaster::onNewRelayConnection);
    return m_server->listen(QtSocketAddress(QHostAddress::LocalHost, port))
           && m_relay->listen(QtSocketAddress(QHostAddress::LocalHost, 0));
}

quint16 RcTestMaster::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 RcTestMaster::relayPort() const
{
    return m_relay ? m_relay->serverPort() : 0;
}

void RcTestMaster::onNewConnection()
{
    // Takes everything that is waiting, since several connections may have queued up by the time
    // the slot runs.
    while (m_server->hasPendingConnections()) {
        auto socket = masterShare(m_server->nextPendingConnection());
        if (!socket)
            continue;
        auto* peer = new Peer;
        peer->socket = socket;
        if (auto* tls = qobject_cast<QtSslSocket*>(socket.data())) {
            peer->ssl = tls->sslSocket();
            // The name is read once per connection, so a peer that has received a new identity
            // must connect again to be known by it.
            peer->name = m_ca.issuedName(tls->sslSocket()->peerCertificate());
        }
        peer->part = QSharedPointer<RcTestMasterPart>::create(this);
        peer->lxIpc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, peer->part, 1, true);
        // Every keep-alive is answered, so the peer sees a live master.
        connect(peer->lxIpc.data(), &QtAbstractSocketLxIpc::gotKeepAliveMessage, peer->lxIpc.data(),
                &QtAbstractSocketLxIpc::sendKeepAliveMessage);
        connect(socket.data(), &QtAbstractSocket::connectedStateChanged, this, [this, peer](bool connected) {
            // The list check lets the clean-up run once per peer, even if the signal comes again.
            if (connected || !m_peers.contains(peer))
                return;
            m_peers.removeOne(peer);
            // Forgets the status reported under this name, so serverPeer() no longer finds the
            // server. Peers without a name have no record.
            for (auto it = m_status.begin(); it != m_status.end();)
                it = (!peer->name.isEmpty() && it.key() == peer->name) ? m_status.erase(it) : std::next(it);
            peer->part->disconnect();
            // This runs inside a signal of the peer's own socket, so deleting the peer here would
            // destroy the sender in mid-call.
            QMetaObject::invokeMethod(this, [peer] { delete peer; }, Qt::QueuedConnection);
        });
        m_peers.append(peer);
        fprintf(stderr, "[RcTestMaster]: connection of '%s'\n", qPrintable(peer->name));
    }
}

// Null for a part whose peer has already been taken off the list; onMessage() then ignores the
// message.
RcTestMaster::Peer* RcTestMaster::peerOf(RcTestMasterPart* part)
{
    for (Peer* p : std::as_const(m_peers))
        if (p->part.data() == part)
            return p;
    return nullptr;
}

// Being connected is not enough: a peer counts as a server only after it has sent reportStatus.
RcTestMaster::Peer* RcTestMaster::serverPeer(const QString& name)
{
    if (name.isEmpty() || !m_status.contains(name))
        return nullptr;
    return clientPeer(name);
}

// An empty name matches nobody, or peers without a certificate would be confused with one another.
// Of several peers with one name, the longest connected is returned.
RcTestMaster::Peer* RcTestMaster::clientPeer(const QString& name)
{
    for (Peer* p : std::as_const(m_peers))
        if (!name.isEmpty() && p->name == name)
            return p;
    return nullptr;
}

// Accepts null, so the result of a lookup can be passed on unchecked.
void RcTestMaster::send(Peer* peer, const QVariantHash& message)
{
    if (peer)
        peer->part->send(message);
}

// Applies the switches by "reason": a dropped reason gets no answer, a repeated one gets the same
// answer twice, and dropping wins if both are set. Messages sent with send() are not affected.
void RcTestMaster::reply(Peer* peer, const QVariantHash& message)
{
    const QString reason = masterText(message, "reason");
    if (m_switches.dropReplies.contains(reason))
        return;
    send(peer, message);
    if (m_switches.repeatReplies.contains(reason))
        send(peer, message);
}

void RcTestMaster::onMessage(RcTestMasterPart* from, const QVariantHash& message)
{
    Peer* peer = peerOf(from);
    if (!peer)
        return;
    const QString name = masterText(message, "name");
    const QString reason = masterText(message, "reason");
    fprintf(stderr, "[RcTestMaster]: %s/%s from '%s'\n", qPrintable(name), qPrintable(reason),
            qPrintable(peer->name));
    if (name == QLatin1String("identityGen"))
        handleIdentityGen(peer, reason, message);
    else if (name == QLatin1String("control"))
        handleControl(peer, reason, message);
    else if (name == QLatin1String("clients"))
        handleClients(peer, reason, message);
    else if (name == QLatin1String("servers"))
        handleServers(peer, reason, message);
}

void RcTestMaster::handleIdentityGen(Peer* peer, const QString& reason, const QVariantHash& message)
{
    QVariantHash answer{{"name", "identityGen"}, {"reason", reason}};
    if (reason == QLatin1String("gen")) {
        QString name;
        // Draws until the name is new for this run. The number has at most eight digits and is
        // padded with zeros: 1234 becomes VLT-00001234.
        do {
            name = QStringLiteral("VLT-%1").arg(QRandomGenerator::global()->bounded(100000000), 8, 10, QLatin1Char('0'));
        } while (m_issuedNames.contains(name));
        m_issuedNames.insert(name);
        answer.insert("result", name);
        reply(peer, answer);
    } else if (reason == QLatin1String("sign")) {
        // An empty result means that the request could not be signed, and the peer gets an error
        // instead of a certificate.
        const QByteArray certificate = m_ca.sign(message.value("csr").toByteArray());
        if (certificate.isEmpty())
            answer.insert("error", masterError(3, "the request does not verify"));
        else
            answer.insert("result", certificate);
        reply(peer, answer);
    }
}

void RcTestMaster::handleControl(Peer* peer, const QString& reason, const QVariantHash& message)
{
    if (reason == QLatin1String("testIdentity")) {
        // Judges the certificate of the live connection; the switch turns even a good one into a
        // refusal.
        const QString name = peer->ssl ? m_ca.issuedName(peer->ssl->peerCertificate()) : QString();
        reply(peer, {{"name", "control"}, {"reason", reason}, {"result", !name.isEmpty() && !m_switches.rejectIdentity}});
    } else if (reason == QLatin1String("testReachability")) {
        testReachability(peer, message);
    }
}

void RcTestMaster::testReachability(Peer* peer, const QVariantHash& message)
{
    const QByteArray token = message.value("testMsg").toByteArray();
    const quint16 port = quint16(message.value("port").toUInt());
    // This refusal carries no "error", unlike that of a probe that was tried and failed.
    if (m_switches.unreachable || token.isEmpty() || port == 0) {
        peer->reachability = 0;
        reply(peer, {{"name", "control"}, {"reason", "testReachability"}, {"result", false}});
        return;
    }
    // Connects back to where the peer came from and echoes the token.
    auto* probe = new QTcpSocket(this);
    // The probe can outlast the peer. `alive` turns null once the socket is deleted, and m_peers
    // loses the peer on disconnect; both are checked before the raw pointer is used.
    QPointer<QtAbstractSocket> alive(peer->socket.data());
    auto finish = [this, peer, alive, probe](bool ok) {
        // Cuts the remaining signals first, so an error that follows the result, such as the far
        // end closing, cannot answer a second time.
        probe->disconnect(this);
        probe->deleteLater();
        if (!alive || !m_peers.contains(peer))
            return;
        peer->reachability = ok ? 1 : 0;
        QVariantHash answer{{"name", "control"}, {"reason", "testReachability"}, {"result", ok}};
        if (!ok)
            answer.insert("error", masterError(2, "the port could not be reached"));
        reply(peer, answer);
    };
    connect(probe, &QTcpSocket::readyRead, this, [probe, token, finish] {
        // TCP may split the token; until it is complete the bytes stay in the socket's buffer and
        // the next readyRead looks again.
        if (probe->bytesAvailable() < token.size())
            return;
        const bool ok = probe->read(token.size()) == token;
        if (ok) {
            probe->write(token);
            probe->flush();
            probe->disconnectFromHost();
        }
        finish(ok);
    });
    connect(probe, &QTcpSocket::errorOccurred, this, [finish] { finish(false); });
    probe->connectToHost(peer->ssl ? peer->ssl->peerAddress() : QHostAddress(QHostAddress::LocalHost), port);
}

void RcTestMaster::handleClients(Peer* peer, const QString& reason, const QVariantHash& message)
{
    const QString serverName = masterText(message, "serverName");
    QVariantHash answer{{"name", "clients"}, {"reason", reason}};
    Peer* server = serverPeer(serverName);
    if (reason == QLatin1String("queryServerStatus")) {
        if (!server) {
            answer.insert("error", masterError(2, "no such server"));
        } else {
            // The record exists because serverPeer() returns a peer only for names in m_status.
            const StatusRecord& s = m_status[serverName];
            answer.insert("addr", s.address);
            answer.insert("port", s.port);
            answer.insert("reachability", m_switches.unreachable || m_switches.serversUnreachable ? 0 : s.reachability);
        }
        reply(peer, answer);
    } else if (reason == QLatin1String("requestReverseConnect")) {
        // Produces an answer that has the "error" key with nothing in it, and the server is not
        // told of the request.
        if (m_switches.emptyErrors.contains(reason)) {
            answer.insert("error", QVariantHash());
        } else if (!server || peer->name.isEmpty()) {
            answer.insert("error", masterError(2, "no such server"));
        } else {
            send(server, {{"name", "servers"},
                          {"reason", "requestReverseConnect"},
                          {"clientName", peer->name},
                          {"addr", peer->ssl ? peer->ssl->peerAddress().toString() : QString()},
                          {"port", message.value("port")}});
        }
        reply(peer, answer);
    } else if (reason == QLatin1String("requestProxyConnect")) {
        if (!server || peer->name.isEmpty()) {
            answer.insert("error", masterError(2, "no such server"));
            reply(peer, answer);
            return;
        }
        // The pair is noted before either side learns the relay port, so whichever connects first
        // finds it waiting.
        m_relayPairs.append(RelayPair{peer->name, serverName, {}, {}});
        answer.insert("addr", QString());
        answer.insert("port", int(relayPort()));
        reply(peer, answer);
        send(server, {{"name", "servers"},
                      {"reason", "requestProxyConnect"},
                      {"clientName", peer->name},
                      {"addr", QString()},
                      {"port", int(relayPort())}});
    }
}

void RcTestMaster::handleServers(Peer* peer, const QString& reason, const QVariantHash& message)
{
    if (reason == QLatin1String("reportStatus")) {
        if (peer->name.isEmpty())
            return;
        // Copies the reachability known at this moment: a test that ends later changes the record
        // only with the next report.
        m_status.insert(peer->name, StatusRecord{peer->ssl ? peer->ssl->peerAddress().toString() : QString(),
                                                 message.value("port").toInt(), peer->reachability});
    } else if (reason == QLatin1String("requestProxyConnect")) {
        // The server's outcome goes on to the client that asked.
        Peer* client = clientPeer(masterText(message, "clientName"));
        QVariantHash event{{"name", "clients"}, {"reason", "requestProxyConnect__ResultFromServer"}};
        // An absent "result" counts as failure too; on success the event has no "error" key.
        if (!message.value("result").toBool())
            event.insert("error", message.value("error"));
        send(client, event);
    }
}

void RcTestMaster::onNewRelayConnection()
{
    while (m_relay->hasPendingConnections()) {
        auto socket = masterShare(m_relay->nextPendingConnection());
        auto* tls = qobject_cast<QtSslSocket*>(socket.data());
        if (!tls)
            continue;
        QSslSocket* ssl = tls->sslSocket();
        const QString name = m_ca.issuedName(ssl->peerCertificate());
        // Keeps the socket alive after this loop, as the pair is given only the inner QSslSocket.
        m_relaySockets.append(socket);
        bool placed = false;
        for (RelayPair& pair : m_relayPairs) {
            // Fills the first pair with a free place for this name. With two requests by one
            // client, its first connection goes to the older pair and its second to the newer.
            if (!pair.client && pair.clientName == name) {
                pair.client = ssl;
                placed = true;
            } else if (!pair.server && pair.serverName == name) {
                pair.server = ssl;
                placed = true;
            }
            // joinRelay() removes the pair from the list being walked, so the loop must end right
            // after it and `pair` must not be used again.
            if (placed) {
                if (pair.client && pair.server)
                    joinRelay(pair);
                break;
            }
        }
        // Nobody asked for a relay with this name, or its places are taken.
        if (!placed)
            ssl->abort();
    }
}

void RcTestMaster::joinRelay(RelayPair& pair)
{
    // Copied out first, because the pair itself is removed at the end.
    QSslSocket* a = pair.client;
    QSslSocket* b = pair.server;
    fprintf(stderr, "[RcTestMaster]: relaying %s <-> %s\n", qPrintable(pair.clientName), qPrintable(pair.serverName));
    auto pipe = [](QSslSocket* from, QSslSocket* to) {
        // The receiving socket is the context, so the connection ends when that socket is
        // destroyed.
        QObject::connect(from, &QSslSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
        QObject::connect(from, &QSslSocket::disconnected, to, [to] { to->disconnectFromHost(); });
        // One side usually connects earlier and may have sent data already; readyRead is not
        // repeated for those bytes, so they are forwarded now.
        if (from->bytesAvailable())
            to->write(from->readAll());
    };
    pipe(a, b);
    pipe(b, a);
    // The sockets stay joined through their signals; dropping the pair keeps a later connection
    // from being matched to it.
    m_relayPairs.removeIf([a](const RelayPair& p) { return p.client == a; });
}
