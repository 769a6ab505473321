/*
 * Builds, connects and releases the program's network services. initialize() brings itself to the
 * object's own thread and there runs start() or stop(). start() creates the network access object
 * and attaches proxy, password, authentication and certificate helpers to it. Questions travel
 * from its signals through a manager to a requestor, and the answers come back to keepers built on
 * the shared database. Settings, database and stored values come from the core helper, whose
 * absence is tolerated by passing null pointers or skipping a step.
 */
#include "appnetworkcore.h"

#include "app/qt/qtmetatypeonce.h"
#include "app/qt/qtqobjectstracker.h"
#include "appcoreconfig.h"
#include "appmetatypes.h"
#include "appmiscdata.h"
#include "appnetworkproxysettingsapply.h"
#include "appsettingsmanager.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/downloadidcounter.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/network/qtknownsslhostskeeperinsql.h"
#include "qt/db/network/qtnetworkpasswordskeeperinsql.h"
#include "qt/db/network/qtsslcertificateskeeperinsql.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qt/network/networkaccesschief.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtapplogstream.h"

#include <QNetworkDiskCache>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>

namespace {

// "VLT/6.36.0.7128" and "VL6" from the program's four version numbers.
NetworkAppIdentity networkCoreAppIdentity()
{
    const QStringList parts = appVersionString().split(QLatin1Char('.'));
    const auto number = [&parts](int i) { return parts.value(i, QStringLiteral("0")); };
    NetworkAppIdentity identity;
    identity.userAgent = QStringLiteral("%1/%2.%3.%4.%5").arg(QStringLiteral("VLT"), number(0), number(1), number(2),
                                                              number(3));
    identity.productCode = QStringLiteral("%1%2").arg(QStringLiteral("VL"), number(0));
    identity.flag1 = true;
    identity.flag2 = false;
    return identity;
}

} // namespace

AppNetworkCore::AppNetworkCore(QSharedPointer<CommonAppCoreHelper> coreHelper, QObject* parent)
    : QtAbstractModule(parent), m_coreHelper(std::move(coreHelper))
{
    // Registered in the constructor, before start() makes connections: a queued signal can only
    // carry types the meta-type system knows.
    qtRegisterMetaTypeOnce<QtNetworkAuthScope>("QtNetworkAuthScope");
    qtRegisterMetaTypeOnce<QtNetworkAuthRecord>("QtNetworkAuthRecord");
    qtRegisterMetaTypeOnce<QSslCertificate>("QSslCertificate");
    qtRegisterMetaTypeOnce<QList<QSslError::SslError>>("QList<QSslError::SslError>");
}

AppNetworkCore::~AppNetworkCore() = default;

void AppNetworkCore::raiseIdCounterAbove(IdCounter& counter, qint64 value)
{
    raiseDownloadIdCounterAbove(counter, value);
}

void AppNetworkCore::initialize(bool init)
{
    if (QThread::currentThread() != thread()) {
        // Called by name, so initialize() has to stay invokable with one bool. The caller returns
        // before the work is done.
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    // Paired with the call at the end, which follows only after start() or stop() has returned.
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppNetworkCore]: initialize(" << int(init) << ") started";
    if (init)
        start();
    else
        stop();
    OMX_LOG_DEFAULT << "[AppNetworkCore]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppNetworkCore::start()
{
    registerAppMetaTypes();

    // Counting begins at 1; the stored id, when there is one to read, raises it so that ids
    // already given out are not repeated.
    m_nextDownloadId = QSharedPointer<IdCounter>::create(1);
    if (const auto miscData = m_coreHelper ? m_coreHelper->miscData() : QSharedPointer<AppMiscData>())
        raiseIdCounterAbove(*m_nextDownloadId, miscData->nextDownloadId());

    auto nac = makeTrackedQObject<NetworkAccessChief>();
    nac->setAppIdentity(networkCoreAppIdentity());

    // Without a configuration there is no data folder, and the access object runs without a disk
    // cache.
    if (const auto config = m_coreHelper ? m_coreHelper->config() : QSharedPointer<AppCoreConfig>()) {
        const QDir dataDir = config->localDataDir();
        auto cache = makeTrackedQObject<QNetworkDiskCache>();
        cache->setCacheDirectory(QDir::cleanPath(dataDir.absoluteFilePath(QStringLiteral("cache/webcache"))));
        cache->setMaximumCacheSize(WebCacheMaxSize);
        nac->setCache(cache);
    }
    m_nac = nac;

    const auto settings = m_coreHelper ? m_coreHelper->settingsManager() : QSharedPointer<AppSettingsManager>();
    m_proxySettingsApply = makeTrackedQObject<AppNetworkProxySettingsApply>(settings);
    m_nac->setProxyFactory(m_proxySettingsApply->proxyManager());

    m_networkInformation = makeTrackedQObject<QtNetworkInformation>();

    // One database serves the keepers for passwords, certificates and known hosts; it is null when
    // there is no helper.
    const auto database = m_coreHelper ? m_coreHelper->databaseManager() : QSharedPointer<MultiThreadedSqlDatabaseManager>();
    m_networkPasswordsKeeper = makeTrackedQObject<QtNetworkPasswordsKeeperInSql>(
        database, QtStoredPasswordsCiphers::createCipher(settings.data(), QtStoredPasswordsCiphers::networkPasswordsCipherKey));
    // The same keeper is given to the access object and to the authentication manager, and it
    // receives the saves, so all three work on one store.
    m_nac->setPasswordsKeeper(m_networkPasswordsKeeper);

    m_networkAuthRequestor = makeTrackedQObject<QtTwoWayNetworkAuthRequestor>();
    // A finished answer goes directly from the requestor to the keeper's save().
    connect(m_networkAuthRequestor.data(), &QtAbstractNetworkAuthRequestor::authRequestFinished,
            m_networkPasswordsKeeper.data(), &QtAbstractNetworkPasswordsKeeper::save);

    m_networkAuthManager = makeTrackedQObject<QtNetworkAuthManager>(m_networkPasswordsKeeper);
    // Server and proxy questions take the same way: access object, then manager, then, if the
    // manager passes them on, requestor.
    connect(m_nac.data(), &AbstractNetworkAccessChief::authenticationRequired, m_networkAuthManager.data(),
            &QtNetworkAuthManager::onAuthenticationRequired);
    connect(m_nac.data(), &AbstractNetworkAccessChief::proxyAuthenticationRequired, m_networkAuthManager.data(),
            &QtNetworkAuthManager::onProxyAuthenticationRequired);
    connect(m_networkAuthManager.data(), &QtNetworkAuthManager::authenticationRequired,
            m_networkAuthRequestor.data(), &QtTwoWayNetworkAuthRequestor::requestAuth);

    m_sslCertificatesKeeper = makeTrackedQObject<QtSslCertificatesKeeperInSql>(database);
    m_ignoreSslErrorsRequestor = makeTrackedQObject<QtTwoWayIgnoreSslCertificateErrorsRequestor>();
    m_knownSslHostsKeeper = makeTrackedQObject<QtKnownSslHostsKeeperInSql>(database);
    // Needs the requestor and both keepers to exist already, because it connects to the one and
    // takes weak pointers to the others.
    connectSslAnswers();

    m_sslErrorsManager = makeTrackedQObject<QtNetworkSslErrorsManager>(m_sslCertificatesKeeper, m_knownSslHostsKeeper);
    // Certificate errors and unknown hosts leave the manager as two separate questions to the same
    // requestor; their answers are handled in connectSslAnswers().
    connect(m_nac.data(), &AbstractNetworkAccessChief::sslErrors, m_sslErrorsManager.data(),
            &QtNetworkSslErrorsManager::onSslErrors);
    connect(m_sslErrorsManager.data(), &QtNetworkSslErrorsManager::certificateErrors,
            m_ignoreSslErrorsRequestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::requestIgnoreErrors);
    connect(m_sslErrorsManager.data(), &QtNetworkSslErrorsManager::sslUnknownHost, m_ignoreSslErrorsRequestor.data(),
            &QtTwoWayIgnoreSslCertificateErrorsRequestor::requestAddKnownHost);
}

void AppNetworkCore::connectSslAnswers()
{
    // Weak: an answer that comes after shutdown touches nothing.
    const QWeakPointer<QtSslCertificatesKeeperInSql> certificates = m_sslCertificatesKeeper;
    // With this object as context the answer is handled in its thread, and the connection ends
    // with it.
    connect(m_ignoreSslErrorsRequestor.data(),
            &QtAbstractIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequestFinishedFor, this,
            [certificates](QUrl url, QSslCertificate cert, bool ignoreAllErrors) {
                // A refusal stores nothing.
                if (!ignoreAllErrors)
                    return;
                // The certificate is trusted for the host key of this URL, not for hosts in
                // general.
                if (const auto keeper = certificates.toStrongRef())
                    keeper->trustForHost(cert, QtAbstractSslCertificatesKeeper::hostKey(url));
            });
    const QWeakPointer<QtKnownSslHostsKeeperInSql> hosts = m_knownSslHostsKeeper;
    connect(m_ignoreSslErrorsRequestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::addKnownHostRequestFinished,
            this, [hosts](QtSslHost host, bool accepted) {
                // Only an accepted host is added to the known ones.
                if (!accepted)
                    return;
                if (const auto keeper = hosts.toStrongRef())
                    keeper->addHost(host);
            });
}

void AppNetworkCore::stop()
{
    // The managers are released before the keepers they were built with, and the access object
    // whose signals feed them goes last.
    m_sslErrorsManager.reset();
    m_ignoreSslErrorsRequestor.reset();
    m_sslCertificatesKeeper.reset();
    m_networkAuthManager.reset();
    m_networkAuthRequestor.reset();
    m_networkPasswordsKeeper.reset();
    m_nextDownloadId.reset();
    m_networkInformation.reset();
    m_proxySettingsApply.reset();
    m_nac.reset();
}
