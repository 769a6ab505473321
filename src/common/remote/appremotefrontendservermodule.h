#pragma once

#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractmodule.h"
#include "qtsocketaddress.h"

class AbstractNetworkCookiesProvider;
class AppAbstractUiFrontendModule;
class QtAbstractServer;
class QtAbstractServerLxIpc;
class UiFrontendIncomingDownloadsModule;

// The local server through which the browser host and a second vlt reach the
// running user interface. It has no password: the user-only socket and the
// check of the peer's uid guard it.
class AppRemoteFrontendServerModule : public QtAbstractModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    AppRemoteFrontendServerModule(QSharedPointer<QtAbstractServer> server, int headerMode, bool useCbor,
                                  bool keepAlive, QtSocketAddress address,
                                  QSharedPointer<UiFrontendIncomingDownloadsModule> incomingDownloads,
                                  QSharedPointer<AppAbstractUiFrontendModule> frontendModule,
                                  QSharedPointer<IdCounter> idCounter,
                                  QObject* parent = nullptr);
    ~AppRemoteFrontendServerModule() override;

    // The local server name of the frontend for the current user.
    static QString defaultServerName();

    void initialize(bool init) override;

    // Null until initialised, and where the program has none.
    QSharedPointer<AbstractNetworkCookiesProvider> cookiesProvider() const { return m_cookiesProvider; }
    // The JSON requests of the browser hosts; null until initialised.
    QSharedPointer<QObject> jsonRequests() const { return m_jsonRequests; }
    QSharedPointer<QtAbstractServerLxIpc> serverLxIpc() const { return m_serverLxIpc; }

signals:
    void activateMainWindow();

private:
    QSharedPointer<QtAbstractServer> m_server;
    int m_headerMode;
    bool m_useCbor;
    bool m_keepAlive;
    QtSocketAddress m_address;
    QSharedPointer<UiFrontendIncomingDownloadsModule> m_incomingDownloads;
    QSharedPointer<AppAbstractUiFrontendModule> m_frontendModule;
    QSharedPointer<IdCounter> m_idCounter;
    QSharedPointer<QObject> m_jsonRequests;
    QSharedPointer<AbstractNetworkCookiesProvider> m_cookiesProvider;
    QSharedPointer<QtAbstractServerLxIpc> m_serverLxIpc;
};
