#pragma once

#include "qt/db/blowfishcipher.h"
#include "qt/db/network/qtknownsslhostskeeperinsql.h"
#include "qt/db/network/qtnetworkpasswordskeeperinsql.h"
#include "qt/db/network/qtsslcertificateskeeperinsql.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/network/networkaccesschief.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qtnetworkproxybyprotocol.h"
#include "qt/network/qtnetworkproxyprovider.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"

#include <QNetworkDiskCache>

// The network core's objects over one database file, wired as the application
// wires them, all in the calling thread (the network thread of a test). Built
// again over the same file, it plays a restart.
class NetworkCoreFixture
{
public:
    explicit NetworkCoreFixture(const QString& folder, const QByteArray& cipherKey = "test-cipher-key");
    ~NetworkCoreFixture();

    QString databasePath() const;

    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<const BlowfishCipher> cipher;
    QSharedPointer<NetworkAccessChief> chief;
    QSharedPointer<QNetworkDiskCache> cache;
    QSharedPointer<QtNetworkProxyByProtocol> byProtocol;
    QSharedPointer<QtNetworkProxyProvider> provider;
    QSharedPointer<QtNetworkPasswordsKeeperInSql> passwords;
    QSharedPointer<QtNetworkAuthManager> auth;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> authRequestor;
    QSharedPointer<QtSslCertificatesKeeperInSql> certificates;
    QSharedPointer<QtKnownSslHostsKeeperInSql> hosts;
    QSharedPointer<QtNetworkSslErrorsManager> sslErrors;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> sslRequestor;

private:
    QString m_folder;
};
