#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QVariantHash>

#include "rctestmasterca.h"

class QSslSocket;
class QtAbstractSocket;
class QtAbstractSocketLxIpc;
class QtSslServer;
class RcTestMasterPart;

// A stand-in for the maker's master server: LxIpc mode 1 in CBOR over TLS.
// It hands out names, issues certificates, tests identities and
// reachability, keeps the servers' status and brokers reverse and relayed
// connections. Switches make it misbehave on purpose.
class RcTestMaster : public QObject
{
    Q_OBJECT
public:
    struct Switches
    {
        bool unreachable = false;
        // Servers' status says unreachable; clients' own tests still probe.
        bool serversUnreachable = false;
        bool rejectIdentity = false;
        QSet<QString> dropReplies;
        QSet<QString> repeatReplies;
        // Requests refused with an "error" that holds nothing.
        QSet<QString> emptyErrors;
    };

    RcTestMaster(const QSslCertificate& cert, const QSslKey& key, QSslCertificate caCert, Switches switches,
                 QObject* parent = nullptr);
    ~RcTestMaster() override;

    bool loadCa(const QByteArray& certPem, const QByteArray& keyPem) { return m_ca.load(certPem, keyPem); }
    // Port 0: one the system chooses.
    bool listen(quint16 port);
    quint16 port() const;
    quint16 relayPort() const;

    void onMessage(RcTestMasterPart* from, const QVariantHash& message);

private:
    struct Peer
    {
        QSharedPointer<QtAbstractSocket> socket;
        QSharedPointer<QtAbstractSocketLxIpc> lxIpc;
        QSharedPointer<RcTestMasterPart> part;
        QPointer<QSslSocket> ssl;
        QString name;
        int reachability = 2;
    };
    struct StatusRecord
    {
        QString address;
        int port = 0;
        int reachability = 2;
    };
    struct RelayPair
    {
        QString clientName;
        QString serverName;
        QPointer<QSslSocket> client;
        QPointer<QSslSocket> server;
    };

    QtSslServer* makeServer();
    void onNewConnection();
    void onNewRelayConnection();
    void reply(Peer* peer, const QVariantHash& message);
    void send(Peer* peer, const QVariantHash& message);
    Peer* peerOf(RcTestMasterPart* part);
    Peer* serverPeer(const QString& name);
    Peer* clientPeer(const QString& name);
    void handleIdentityGen(Peer* peer, const QString& reason, const QVariantHash& message);
    void handleControl(Peer* peer, const QString& reason, const QVariantHash& message);
    void handleClients(Peer* peer, const QString& reason, const QVariantHash& message);
    void handleServers(Peer* peer, const QString& reason, const QVariantHash& message);
    void testReachability(Peer* peer, const QVariantHash& message);
    void joinRelay(RelayPair& pair);

    QSslCertificate m_cert;
    QSslKey m_key;
    QSslCertificate m_caCert;
    Switches m_switches;
    RcTestMasterCa m_ca;
    QtSslServer* m_server = nullptr;
    QtSslServer* m_relay = nullptr;
    QList<Peer*> m_peers;
    QSet<QString> m_issuedNames;
    QHash<QString, StatusRecord> m_status;
    QList<RelayPair> m_relayPairs;
    QList<QSharedPointer<QtAbstractSocket>> m_relaySockets;
};
