#pragma once

#include <QSharedPointer>
#include <QSslCertificate>
#include <QWeakPointer>

#include "app/qt/qtabstractmodule.h"

class AppAnalyticsModule;
class AppMiscData;
class AppNetworkCore;
class AppRcAnalytics;
class AppRcNetworkProxySettings;
class AppRcPeerIdentityKeeper;
class AppRcPeerSslSocketsIdentityManager;
class AppRcSslSocketsNetworkProxyManager;
class QSslSocket;
class QtAbstractServer;
class QtAppAbstractSettingsManager;

// The module "RemoteControlCore": what the client side, the server side and
// the master-server connection share, and the TLS set-up of each of their
// sockets and servers. Only the remote-control authority is trusted there.
class AppRemoteControlCoreModule : public QtAbstractModule
{
    Q_OBJECT
public:
    // What it reads of the application core.
    struct AppCoreSources
    {
        QSharedPointer<QtAppAbstractSettingsManager> settings;
        QSharedPointer<AppMiscData> miscData;
    };

    // The network core may be absent (tests): no proxies then.
    AppRemoteControlCoreModule(const AppCoreSources& appCore, QSharedPointer<AppNetworkCore> networkCore,
                               QWeakPointer<AppAnalyticsModule> analytics, QObject* parent = nullptr);
    ~AppRemoteControlCoreModule() override;

    // Read anew each time; null when the file cannot be read or holds no PEM certificate.
    static QSslCertificate remoteControlCaCertificate();

    void setupSslSocket(QSslSocket* socket, bool accepted);
    void setupServer(QtAbstractServer* server);

    QSharedPointer<AppRcNetworkProxySettings> m_proxySettings;
    QSharedPointer<AppRcSslSocketsNetworkProxyManager> m_socketsProxyManager;
    QSharedPointer<AppRcPeerIdentityKeeper> m_identityKeeper;
    QSharedPointer<AppRcPeerSslSocketsIdentityManager> m_identitySocketsManager;
    QSharedPointer<AppRcAnalytics> m_analytics;

public slots:
    void initialize(bool init) override;

private:
    void start();
    void stop();

    AppCoreSources m_appCore;
    QSharedPointer<AppNetworkCore> m_networkCore;
    QWeakPointer<AppAnalyticsModule> m_analyticsModule;
};
