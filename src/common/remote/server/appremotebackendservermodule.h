#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"
#include "appremoteserverautoshutdownpreventer.h"
#include "qtsocketaddress.h"

class AppRemoteBackendServerCoreModule;
class AppRemoteBackendServerLxIpc;
class QtAbstractServer;
class QtAbstractServerState;
class QtPasswordCheck;

// Serves LxIpc on one listening server and hands every accepted connection to
// the core module's registry: the engine's local-sockets server, or the TLS
// server of remote control, which listens only while enabled.
class AppRemoteBackendServerModule : public QtAbstractModule
{
    Q_OBJECT
public:
    AppRemoteBackendServerModule(QSharedPointer<AppRemoteBackendServerCoreModule> coreModule, int headerMode,
                                 bool useCbor, bool keepAlive, QSharedPointer<QtAbstractServer> server,
                                 QtSocketAddress address, bool localPeer, bool listenOnlyWhenEnabled,
                                 QSharedPointer<QtPasswordCheck> passwordCheck, QObject* parent = nullptr);
    ~AppRemoteBackendServerModule() override;

    // The engine's local server for this user; user interfaces connect to it.
    static QString localServerName();

    void initialize(bool init) override;

    QSharedPointer<QtAbstractServer> server() const { return m_server; }
    bool isEnabled() const { return m_enabled; }
    bool localPeer() const { return m_localPeer; }
    QSharedPointer<QtPasswordCheck> passwordCheck() const { return m_passwordCheck; }
    QSharedPointer<AppRemoteServerAutoShutdownPreventer> preventer() const { return m_preventer; }

    // For tests: the clock and first check's delay of the next preventer.
    void setPreventerClock(AppRemoteServerAutoShutdownPreventer::Clock clock, int firstCheckDelayMs);

    QSharedPointer<AppRemoteBackendServerLxIpc> lxIpcServer;

public slots:
    void enable(bool value);
    void resetListen();

private:
    void finishDeinitialize();

    QSharedPointer<AppRemoteBackendServerCoreModule> m_coreModule;
    int m_headerMode;
    bool m_useCbor;
    bool m_keepAlive;
    QSharedPointer<QtAbstractServer> m_server;
    QtSocketAddress m_address;
    bool m_localPeer;
    bool m_listenOnlyWhenEnabled;
    QSharedPointer<QtPasswordCheck> m_passwordCheck;
    bool m_enabled;
    QSharedPointer<QtAbstractServerState> m_serverState;
    QSharedPointer<AppRemoteServerAutoShutdownPreventer> m_preventer;
    AppRemoteServerAutoShutdownPreventer::Clock m_preventerClock;
    int m_preventerFirstCheckMs = AppRemoteServerAutoShutdownPreventer::firstCheckMs;
};
