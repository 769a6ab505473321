/*
 * Declares the state machine that brings the remote-control server up: a stage and its result are
 * read as a pair, while private slots take in the outcomes of work that ends later, such as the
 * master connection, the identity request and the two tests. The getters return plain members
 * without a lock, so they must be read in the manager's own thread, in a slot connected directly
 * to changed(). The manager shares ownership of the core module, the backend server, the master
 * client and the password keeper.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "app/qt/abstracterror.h"
#include "appremotecontrolcoremodule.h"

class AppRemoteBackendServerModule;
class AppRemoteControlMasterServerClientModule;
class QtAbstractPasswordKeeper;

// Turns the remote-control server on and keeps it running: the engine's TLS
// server, the master connection, the identity and its test, the
// reachability test and the report of the listening port, one stage after
// the other. Lives in the Network thread; readers connect directly to
// changed() and read there.
class AppRcServerManager : public QObject
{
    Q_OBJECT
public:
    // The values rise in the order of the start-up, and stage() hands them out as int, so a reader
    // that compares numbers depends on them.
    enum Stage
    {
        NotStarted = 0,
        StartBackendServer = 1,
        ConnectMasterServer = 2,
        PrepareIdentity = 3,
        TestIdentity = 4,
        TestReachability = 5,
        ReportStatus = 6,
        Running = 7
    };
    // Qualifies the current stage and says nothing without it: ConnectMasterServer with
    // StageRetrying is a connection being tried again, Running with StageSucceeded a server that
    // is up.
    enum StageResult { StageRunning = 0, StageRetrying = 1, StageFailed = 2, StageSucceeded = 3 };

    AppRcServerManager(AppRemoteControlCoreModule::AppCoreSources appCore,
                       QSharedPointer<AppRemoteControlCoreModule> coreModule,
                       QSharedPointer<AppRemoteBackendServerModule> backendServer,
                       QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClient,
                       QSharedPointer<QtAbstractPasswordKeeper> passwordKeeper, QObject* parent = nullptr);
    ~AppRcServerManager() override;

    // Stores "EnableRemoteAccess"; the manager follows the setting's change.
    void setEnabled(bool enabled);

    bool isEnabled() const { return m_enabled; }
    int stage() const { return m_stage; }
    int stageResult() const { return m_stageResult; }
    AbstractError lastError() const { return m_lastError; }
    int reachability() const { return m_reachability; }
    QString password() const;

signals:
    void changed();

public slots:
    void generateNewPassword();

private slots:
    void applySettings();
    void onMasterServerSocketConnected(bool connected);
    void onMasterServerSocketError(AbstractError error);
    void onRequestNewIdentityFinished(AbstractError error);
    void onTestIdentityFinished(bool isOk);
    void onTestReachabilityFinished(bool isReachable, AbstractError error);
    void onNewReverseConnection();
    void onProxySettingsChanged(bool serverSocket);

private:
    void applyEnabled(bool on);
    void postChanged();
    void setStage(Stage stage, StageResult result);
    void finishStage(const AbstractError& error);
    void processNextStage();
    void startBackendServer();
    void connectToMasterServer();
    void prepareIdentity();
    void sendStatusReport();
    void restartMasterConnection();
    bool masterConnected() const;
    bool stageAwaits(Stage stage) const;
    quint16 listeningPort() const;

    // The shared pointers below keep the modules alive for as long as a reader holds the manager,
    // even after the owning module has dropped its own references.
    AppRemoteControlCoreModule::AppCoreSources m_appCore;
    QSharedPointer<AppRemoteControlCoreModule> m_coreModule;
    QSharedPointer<AppRemoteBackendServerModule> m_backendServer;
    QSharedPointer<AppRemoteControlMasterServerClientModule> m_masterServerClient;
    QSharedPointer<QtAbstractPasswordKeeper> m_passwordKeeper;
    bool m_enabled = false;
    // Together with StageSucceeded this is the resting state: a new manager shows neither work in
    // progress nor a failure.
    Stage m_stage = NotStarted;
    StageResult m_stageResult = StageSucceeded;
    AbstractError m_lastError;
    int m_reachability = 2;
};
