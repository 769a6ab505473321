/*
 * Builds a working network core for tests on top of a database and a cache in one folder. The
 * constructor creates the parts in dependency order and wires them with signals: questions about
 * logins and TLS errors leave the chief, pass a manager and end at a requestor, where a test can
 * answer. Accepted answers go from the requestor to the keepers that store them in the database.
 * The destructor takes the parts down again before the database is closed.
 */
#include "networkcorefixture.h"

#include <QDir>
#include <QRecursiveMutex>

namespace {
QString nextNetworkCoreConnectionName()
{
    // Counts up per fixture, giving networkcore1, networkcore2 and so on, because Qt replaces an
    // open connection when its name is used again. The counter has no lock, so fixtures have to be
    // built one at a time.
    static int counter = 0;
    return QStringLiteral("networkcore%1").arg(++counter);
}
}

NetworkCoreFixture::NetworkCoreFixture(const QString& folder, const QByteArray& cipherKey) : m_folder(folder)
{
    // databasePath() reads m_folder, which the initialiser list has already set.
    db = QSharedPointer<SqlDatabaseManager>::create(databasePath(), nextNetworkCoreConnectionName(),
                                                    QSharedPointer<QRecursiveMutex>::create());
    db->openDatabase();
    cipher = QSharedPointer<const BlowfishCipher>::create(cipherKey);

    // 1. the chief with its default network settings
    chief = QSharedPointer<NetworkAccessChief>::create();
    chief->setNetworkSettings(AbstractNetworkConsumerSettings{QStringLiteral("VLT/test"), QString(), true, false});
    // 2. the one disk cache
    cache = QSharedPointer<QNetworkDiskCache>::create();
    cache->setCacheDirectory(QDir(folder).filePath(QStringLiteral("cache/webcache")));
    // In bytes: 3 * 1024 * 1024, so 3 MiB.
    cache->setMaximumCacheSize(3145728);
    chief->setCache(cache);
    // 3. the proxy settings' factories
    byProtocol = QSharedPointer<QtNetworkProxyByProtocol>::create();
    provider = QSharedPointer<QtNetworkProxyProvider>::create();
    provider->setCustomProxyFactory(byProtocol);
    chief->setProxyFactory(provider);
    // 4. the passwords keeper
    passwords = QSharedPointer<QtNetworkPasswordsKeeperInSql>::create(db, cipher);
    chief->setPasswordsKeeper(passwords);
    // 5.-7. credentials questions: chief -> manager -> requestor -> keeper
    auth = QSharedPointer<QtNetworkAuthManager>::create(passwords);
    authRequestor = QSharedPointer<QtTwoWayNetworkAuthRequestor>::create();
    QObject::connect(chief.data(), &AbstractNetworkAccessChief::authenticationRequired, auth.data(),
                     &QtNetworkAuthManager::onAuthenticationRequired);
    QObject::connect(chief.data(), &AbstractNetworkAccessChief::proxyAuthenticationRequired, auth.data(),
                     &QtNetworkAuthManager::onProxyAuthenticationRequired);
    QObject::connect(auth.data(), &QtNetworkAuthManager::authenticationRequired, authRequestor.data(),
                     &QtTwoWayNetworkAuthRequestor::requestAuth);
    // The answer does not return through the manager; it goes straight to the same keeper that the
    // chief and the manager were given.
    QObject::connect(authRequestor.data(), &QtAbstractNetworkAuthRequestor::authRequestFinished, passwords.data(),
                     &QtAbstractNetworkPasswordsKeeper::save);
    // 8.-10. TLS: chief -> errors manager -> requestor -> keepers
    certificates = QSharedPointer<QtSslCertificatesKeeperInSql>::create(db);
    hosts = QSharedPointer<QtKnownSslHostsKeeperInSql>::create(db);
    sslErrors = QSharedPointer<QtNetworkSslErrorsManager>::create(certificates, hosts);
    sslRequestor = QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor>::create();
    QObject::connect(chief.data(), &AbstractNetworkAccessChief::sslErrors, sslErrors.data(),
                     &QtNetworkSslErrorsManager::onSslErrors);
    QObject::connect(sslErrors.data(), &QtNetworkSslErrorsManager::certificateErrors, sslRequestor.data(),
                     &QtTwoWayIgnoreSslCertificateErrorsRequestor::requestIgnoreErrors);
    QObject::connect(sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost, sslRequestor.data(),
                     &QtTwoWayIgnoreSslCertificateErrorsRequestor::requestAddKnownHost);
    // The connection lives as long as the requestor. A strong pointer in the lambda would keep the
    // keeper alive with it, even after the fixture has dropped its own.
    QWeakPointer<QtSslCertificatesKeeperInSql> weakCertificates = certificates;
    QObject::connect(
        sslRequestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequestFinishedFor,
        sslRequestor.data(),
        [weakCertificates](const QUrl& url, const QSslCertificate& cert, bool ignoreAllErrors) {
            // The strong reference holds the keeper for the length of the call; if it is already
            // gone, the answer is ignored.
            auto keeper = weakCertificates.toStrongRef();
            // Trust is stored only for a yes, under the key worked out from the URL; a no leaves
            // the keeper unchanged.
            if (ignoreAllErrors && keeper)
                keeper->trustForHost(cert, QtAbstractSslCertificatesKeeper::hostKey(url));
        },
        Qt::DirectConnection);
    QWeakPointer<QtKnownSslHostsKeeperInSql> weakHosts = hosts;
    QObject::connect(
        sslRequestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::addKnownHostRequestFinished,
        sslRequestor.data(),
        [weakHosts](const QtSslHost& host, bool accepted) {
            auto keeper = weakHosts.toStrongRef();
            // Same pattern as above: a refused host is not stored, so it remains unknown.
            if (accepted && keeper)
                keeper->addHost(host);
        },
        Qt::DirectConnection);
}

NetworkCoreFixture::~NetworkCoreFixture()
{
    // The requestors and managers go first, then the keepers they use, so no late answer reaches a
    // keeper that is half taken down. The chief goes before the password keeper, proxy provider
    // and cache it was given.
    sslRequestor.reset();
    sslErrors.reset();
    hosts.reset();
    certificates.reset();
    authRequestor.reset();
    auth.reset();
    chief.reset();
    passwords.reset();
    provider.reset();
    byProtocol.reset();
    cache.reset();
    // Closed last, because the SQL keepers released above work on this connection.
    db->closeDatabase();
}

QString NetworkCoreFixture::databasePath() const
{
    // The name is fixed, so two fixtures on the same folder use the same database file.
    return QDir(m_folder).filePath(QStringLiteral("db.sqlite"));
}
