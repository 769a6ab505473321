#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppRcMasterServerClientLxIpcProcessor;
class AppRemoteControlCoreModule;
class QtAbstractLxIpcClientHelper;
class QtAbstractSocket;
class QtAbstractSocketLxIpc;
class QtLxIpcConnectionKeepAlive;
class QtSocketConnectionKeeper;

// The connection to the master server: a TLS socket set up for remote
// control, LxIpc in CBOR mode with the master-server parts, a keep-alive that
// aborts a silent connection, and a keeper that reconnects. Connects only
// once enabled.
class AppRemoteControlMasterServerClientModule : public QtAbstractModule
{
    Q_OBJECT
public:
    static constexpr int HeaderMode = 1;
    static constexpr int MinReconnectDelayMs = 1000;
    static constexpr int MaxReconnectDelayMs = 60000;

    AppRemoteControlMasterServerClientModule(bool serverRole, QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                             QObject* parent = nullptr);
    ~AppRemoteControlMasterServerClientModule() override;

    QSharedPointer<QtAbstractSocket> socket() const { return m_socket; }
    QSharedPointer<AppRcMasterServerClientLxIpcProcessor> processor() const { return m_processor; }
    // For tests: the clocks of these two are injected there.
    QSharedPointer<QtSocketConnectionKeeper> connectionKeeper() const { return m_keeper; }
    QSharedPointer<QtLxIpcConnectionKeepAlive> keepAlive() const { return m_keepAlive; }
    QSharedPointer<QtAbstractSocketLxIpc> connection() const { return m_lxIpc; }

public slots:
    void initialize(bool init) override;
    void enable(bool value);
    void forceConnect();

private slots:
    void onConnectedStateChanged(bool connected);
    void onSocketError(const AbstractError& err);

private:
    void start();
    void finishStop();

    QSharedPointer<AppRcMasterServerClientLxIpcProcessor> m_processor;
    bool m_serverRole;
    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QSharedPointer<QtAbstractSocket> m_socket;
    QSharedPointer<QtAbstractSocketLxIpc> m_lxIpc;
    QSharedPointer<QtSocketConnectionKeeper> m_keeper;
    QSharedPointer<QtAbstractLxIpcClientHelper> m_driver;
    QSharedPointer<QtLxIpcConnectionKeepAlive> m_keepAlive;
    // Said once until the next connection: the keeper retries on its own schedule.
    bool m_unreachableLogged = false;
};
