/*
 * Creates the shared remote-control services, takes them down again, and prepares sockets and
 * servers with them. Initialization builds the proxy settings, the identity keeper and the
 * managers that follow their changes. The set-up methods then use whichever of these exist, so
 * before a start, after a stop or after a failed start they skip the missing ones. Sockets should
 * therefore be set up after a successful start, since one prepared earlier is not registered
 * later.
 */
#include "appremotecontrolcoremodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appanalyticsmodule.h"
#include "appnetworkcore.h"
#include "appnetworkproxysettingsapply.h"
#include "apprcanalytics.h"
#include "apprcmasterserveraddress.h"
#include "apprcnetworkproxysettings.h"
#include "apprcpeeridentitykeeper.h"
#include "apprcpeersslsocketsidentitymanager.h"
#include "apprcsslsocketsnetworkproxymanager.h"
#include "qt/db/network/qtnetworkpasswordskeeperinsql.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtabstractserver.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QThread>

AppRemoteControlCoreModule::AppRemoteControlCoreModule(const AppCoreSources& appCore,
                                                       QSharedPointer<AppNetworkCore> networkCore,
                                                       QWeakPointer<AppAnalyticsModule> analytics, QObject* parent)
    : QtAbstractModule(parent), m_appCore(appCore), m_networkCore(std::move(networkCore)),
      m_analyticsModule(std::move(analytics))
{
}

AppRemoteControlCoreModule::~AppRemoteControlCoreModule() = default;

QSslCertificate AppRemoteControlCoreModule::remoteControlCaCertificate()
{
    QFile file(AppRcMasterServerAddress::caFile());
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(&file, QSsl::Pem);
}

void AppRemoteControlCoreModule::initialize(bool init)
{
    // A call from another thread is queued to the thread this object lives in and returns before
    // the work is done. The call goes by name, so initialize has to remain an invokable slot with
    // a bool argument.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppRemoteControlCoreModule]: initialize(" << int(init) << ") started";
    if (init)
        start();
    else
        stop();
    OMX_LOG_DEFAULT << "[AppRemoteControlCoreModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppRemoteControlCoreModule::start()
{
    // Tested before anything is created, so a failed start leaves the services as they were, null
    // on a first start.
    if (remoteControlCaCertificate().isNull()) {
        setInitFailed(true, genericError(1, "appremotecontrolcoremodule,51"), false);
        return;
    }
    AppRcNetworkProxySettings::Sources proxySources;
    proxySources.settings = m_appCore.settings;
    QSharedPointer<QtNetworkAuthManager> authManager;
    // Without a network core the proxy factory, passwords, requestor and auth manager stay null;
    // the settings source is still passed on.
    if (m_networkCore) {
        if (m_networkCore->m_proxySettingsApply)
            proxySources.proxyFactory = m_networkCore->m_proxySettingsApply->proxyManager();
        proxySources.passwords = m_networkCore->m_networkPasswordsKeeper;
        proxySources.authRequestor = m_networkCore->m_networkAuthRequestor;
        authManager = m_networkCore->m_networkAuthManager;
    }
    // The order matters: each manager connects to the signals of the object it receives, so the
    // proxy settings and the identity keeper must exist before their managers.
    m_proxySettings = makeTrackedQObject<AppRcNetworkProxySettings>(proxySources);
    m_socketsProxyManager = makeTrackedQObject<AppRcSslSocketsNetworkProxyManager>(authManager, m_proxySettings);
    m_identityKeeper = makeTrackedQObject<AppRcPeerIdentityKeeper>(m_appCore.miscData);
    m_identitySocketsManager = makeTrackedQObject<AppRcPeerSslSocketsIdentityManager>(m_identityKeeper);
    QWeakPointer<QtAbstractAnalytics> sink;
    // The analytics module is held weakly and may be gone; the sink then stays null.
    if (const auto analytics = m_analyticsModule.toStrongRef())
        sink = analytics->analytics();
    m_analytics = makeTrackedQObject<AppRcAnalytics>(sink);
}

void AppRemoteControlCoreModule::stop()
{
    // Released in the reverse order of creation, the managers before what they listen to. An
    // object shared with another holder lives on until that holder lets go.
    m_analytics.reset();
    m_identitySocketsManager.reset();
    m_identityKeeper.reset();
    m_socketsProxyManager.reset();
    m_proxySettings.reset();
}

void AppRemoteControlCoreModule::setupSslSocket(QSslSocket* socket, bool accepted)
{
    if (!socket)
        return;
    QSslConfiguration configuration = socket->sslConfiguration();
    // The list is replaced, not extended, so the authority's certificate becomes the sole CA in
    // this configuration.
    const QSslCertificate ca = remoteControlCaCertificate();
    if (!ca.isNull())
        configuration.setCaCertificates({ca});
    if (m_identityKeeper)
        m_identityKeeper->applyTo(configuration);
    socket->setSslConfiguration(configuration);
    // An accepted socket gets the identity of this moment and is not registered, so later identity
    // or proxy changes do not reach it.
    if (accepted)
        return;
    if (m_identitySocketsManager)
        m_identitySocketsManager->addSocket(QPointer<QSslSocket>(socket));
    // Registering also sets the proxy at once, so call this before the socket connects.
    if (m_socketsProxyManager)
        m_socketsProxyManager->addSocket(QPointer<QAbstractSocket>(socket));
}

void AppRemoteControlCoreModule::setupServer(QtAbstractServer* server)
{
    if (server && m_socketsProxyManager)
        m_socketsProxyManager->addServer(QPointer<QtAbstractServer>(server));
}
