#pragma once

#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractmodule.h"

class AppNetworkProxySettingsApply;
class CommonAppCoreHelper;
class NetworkAccessChief;
class QtKnownSslHostsKeeperInSql;
class QtNetworkAuthManager;
class QtNetworkInformation;
class QtNetworkPasswordsKeeperInSql;
class QtNetworkSslErrorsManager;
class QtSslCertificatesKeeperInSql;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;

// The module "NetworkCore": every network service of the process, built in
// the Network thread, and the download id generator that every creator of
// downloads draws from. Modules started after it read its members directly.
class AppNetworkCore : public QtAbstractModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    explicit AppNetworkCore(QSharedPointer<CommonAppCoreHelper> coreHelper, QObject* parent = nullptr);
    ~AppNetworkCore() override;

    static constexpr qint64 WebCacheMaxSize = 0x300000;

    void initialize(bool init) override;

    // Raises the counter to at least value + 1 with one atomic addition.
    static void raiseIdCounterAbove(IdCounter& counter, qint64 value);

    QSharedPointer<IdCounter> m_nextDownloadId;
    QSharedPointer<NetworkAccessChief> m_nac;
    QSharedPointer<QtNetworkInformation> m_networkInformation;
    QSharedPointer<QtNetworkPasswordsKeeperInSql> m_networkPasswordsKeeper;
    QSharedPointer<QtNetworkAuthManager> m_networkAuthManager;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> m_networkAuthRequestor;
    QSharedPointer<QtNetworkSslErrorsManager> m_sslErrorsManager;
    QSharedPointer<QtSslCertificatesKeeperInSql> m_sslCertificatesKeeper;
    QSharedPointer<QtKnownSslHostsKeeperInSql> m_knownSslHostsKeeper;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_ignoreSslErrorsRequestor;
    QSharedPointer<AppNetworkProxySettingsApply> m_proxySettingsApply;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;

private:
    void start();
    void stop();
    void connectSslAnswers();
};
