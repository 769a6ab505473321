/*
 * Declares the control side of one connection attempt. The progress of an attempt is one
 * ConnectionState value, which the getters expose and changed() announces. Work enters through
 * connectToServer() and authorize(). The private slots then take the outcome of each request,
 * mostly as an AbstractError beside whatever data it delivers. The password table, the core module
 * and the two client modules are shared with the module that creates the manager.
 */
#pragma once

#include <QSharedPointer>
#include <QString>

#include "app/qt/abstracterror.h"
#include "app/qt/qtrunningobject.h"
#include "remotecontrolstatus.h"

class AppRcPasswordsSqlTable;
class AppRemoteBackendClientModule;
class AppRemoteControlCoreModule;
class AppRemoteControlMasterServerClientModule;
class QtAdvancedClientSocket;
class QtAbstractSocket;

// Turns a remote id into a connection of the client socket to that remote
// engine, in stages: master server, identity, the engine's status, this
// instance's reachability, then a direct, reverse or relayed connection. It
// answers the engine's password demands with a saved password or the user's.
// Lives in the Network thread; has no timer: each stage waits for its event.
class AppRcClientManager : public QtRunningObject
{
    Q_OBJECT
public:
    // The values rise from idle to connected, and stage() hands them out as a plain int, so
    // renumbering or inserting one changes what every reader of that int sees.
    enum Stage
    {
        NotStarted = 0,
        ConnectMasterServer = 1,
        PrepareIdentity = 2,
        QueryServerStatus = 3,
        TestIdentity = 4,
        TestReachability = 5,
        ConnectServer = 6,
        Connected = 7
    };
    // Qualifies the current stage, so progress needs both numbers: stage 3 with result 2 is a
    // failed status query, stage 3 with result 0 one that still runs. The value 1 is not used.
    enum StageResult
    {
        StageRunning = 0,
        StageFailed = 2,
        StageSucceeded = 3
    };
    // ConnectDirect is also the initial value, so connectionKind() tells nothing until the stage
    // shows that a kind has been chosen.
    enum ConnectionKind
    {
        ConnectDirect = 0,
        ConnectReverse = 1,
        ConnectViaProxy = 2
    };

    AppRcClientManager(QSharedPointer<AppRcPasswordsSqlTable> passwords,
                       QSharedPointer<AppRemoteControlCoreModule> coreModule,
                       QSharedPointer<AppRemoteBackendClientModule> backendClientModule,
                       QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClientModule,
                       QObject* parent = nullptr);
    ~AppRcClientManager() override;

    static QSharedPointer<AppRcClientManager> create(
        QSharedPointer<AppRcPasswordsSqlTable> passwords, QSharedPointer<AppRemoteControlCoreModule> coreModule,
        QSharedPointer<AppRemoteBackendClientModule> backendClientModule,
        QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClientModule);

    // The getters read m_state without a lock, so call them in the thread the manager lives in.
    QString serverName() const { return m_state.serverName; }
    int stage() const { return m_state.stage; }
    int stageResult() const { return m_state.stageResult; }
    AbstractError lastError() const { return m_state.lastError; }
    int connectionKind() const { return m_state.connectionKind; }

public slots:
    // The name is the remote id, not a host: the address and port arrive separately in
    // onQueryServerStatusFinished().
    void connectToServer(QString serverName);
    void authorize(QString password, bool savePassword);

signals:
    // Carries no data; a receiver reads the getters again.
    void changed();
    void unauthorized();
    // The client module turns this into a demand for a hot restart, but only once the backend has
    // been ready.
    void disconnectedFromRemoteApp();

private slots:
    void onMasterServerSocketConnected(bool connected);
    void onMasterServerSocketError(AbstractError error);
    void onRequestNewIdentityFinished(AbstractError error);
    void onTestIdentityFinished(bool isOk);
    void onTestReachabilityFinished(bool isReachable, AbstractError error);
    void onQueryServerStatusFinished(QString address, ushort port, RemoteControl::ReachabilityStatus reachability,
                                     AbstractError error);
    void onRequestReverseConnectFinished(AbstractError error);
    void onClientSocketConnected(bool connected);
    void onClientSocketError(AbstractError error);
    void onRequestProxyConnectFinished(AbstractError error, QString proxyServerAddr, ushort proxyServerPort,
                                       QString sslName);
    void onRequestProxyConnect__ResultFromServer(AbstractError error);
    void onUnauthorized();
    void onAuthorized();
    void onHandshakeFinished(bool isOk);
    // The flag has the sense it has in AppRcNetworkProxySettings: true for the proxy of listening
    // servers, false for the one of outgoing connections.
    void onProxySettingsChanged(bool serverSocket);

private:
    // Every field has a default, so assigning a fresh ConnectionState clears all traces of the
    // previous attempt. A new field that belongs to one attempt should go here, with a default
    // too.
    struct ConnectionState
    {
        QString serverName;
        int stage = NotStarted;
        // Succeeded rather than running, so that an idle manager does not read as busy.
        int stageResult = StageSucceeded;
        AbstractError lastError;
        int ownReachability = RemoteControl::ReachabilityUnknown;
        QString serverAddress;
        ushort serverPort = 0;
        int serverReachability = RemoteControl::ReachabilityUnknown;
        int connectionKind = ConnectDirect;
        bool proxyConfirmed = false;
        bool savedPasswordTried = false;
    };

    void postChanged();
    void restart(const QString& serverName);
    void processNextStage();
    void connectToMasterServer();
    void prepareIdentity();
    void connectToAppServer();
    void finishStage(const AbstractError& error);
    void finishStageOk();
    void enterStage(Stage stage);
    bool isStageOpen(Stage stage) const;
    bool masterConnected() const;
    // A direct or reverse peer must present the certificate of the id asked for.
    bool peerIsTheServer() const;

    QSharedPointer<AppRcPasswordsSqlTable> m_passwords;
    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QSharedPointer<AppRemoteBackendClientModule> m_backendClientModule;
    QSharedPointer<AppRemoteControlMasterServerClientModule> m_masterServerClientModule;
    QSharedPointer<QtAbstractSocket> m_masterSocket;
    QSharedPointer<QtAdvancedClientSocket> m_clientSocket;
    ConnectionState m_state;
    // A handle to one signal connection, with which it can be cut without touching the others.
    QMetaObject::Connection m_encryptedConnection;
};
