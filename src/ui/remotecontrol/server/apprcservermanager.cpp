/*
 * Takes remote access from switched off to running through a chain of stages: start the backend
 * server, connect to the master server, prepare an identity, test it, test reachability, report
 * the port. m_stage and m_stageResult hold the position; processNextStage moves on only from a
 * succeeded stage, and finishStage records the outcome without moving. Slow steps return to the
 * event loop and are ended by the signal handlers, which check with stageAwaits that their answer
 * is still wanted. A master connection lost in a later stage sends the chain back to the connect
 * stage.
 */
#include "apprcservermanager.h"

#include <QMetaObject>
#include <QPointer>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservermodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcmslxipcserversgeneral.h"
#include "apprcnetworkproxysettings.h"
#include "apprcpeeridentitykeeper.h"
#include "appsettings.h"
#include "generaterandomstring.h"
#include "qtabstractpasswordkeeper.h"
#include "qtabstractserver.h"
#include "qtabstractsocket.h"
#include "qtapplogstream.h"
#include "qtsslsocket.h"
#include "remotecontrolstatus.h"

namespace {
const char* const RcServerManagerLog = "[AppRcServerManager]: ";
constexpr int RcServerPasswordLength = 8;
}

AppRcServerManager::AppRcServerManager(AppRemoteControlCoreModule::AppCoreSources appCore,
                                       QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                       QSharedPointer<AppRemoteBackendServerModule> backendServer,
                                       QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClient,
                                       QSharedPointer<QtAbstractPasswordKeeper> passwordKeeper, QObject* parent)
    : QObject(parent), m_appCore(std::move(appCore)), m_coreModule(std::move(coreModule)),
      m_backendServer(std::move(backendServer)), m_masterServerClient(std::move(masterServerClient)),
      m_passwordKeeper(std::move(passwordKeeper)),
      m_reachability(RemoteControl::ReachabilityUnknown)
{
    // The client module creates its socket and parts in initialize(true), and this is the one
    // place that connects to them, so it has to be initialized before the manager is built.
    if (const auto socket = m_masterServerClient ? m_masterServerClient->socket() : nullptr) {
        connect(socket.data(), &QtAbstractSocket::connectedStateChanged, this,
                &AppRcServerManager::onMasterServerSocketConnected);
        connect(socket.data(), &QtAbstractSocket::errorOccurred, this, &AppRcServerManager::onMasterServerSocketError);
    }
    if (const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr) {
        if (processor->identityGen)
            connect(processor->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished, this,
                    &AppRcServerManager::onRequestNewIdentityFinished);
        if (processor->control) {
            connect(processor->control.data(), &AppRcMsLxIpcControl::testIdentityFinished, this,
                    &AppRcServerManager::onTestIdentityFinished);
            connect(processor->control.data(), &AppRcMsLxIpcControl::testReachabilityFinished, this,
                    &AppRcServerManager::onTestReachabilityFinished);
        }
        if (processor->servers)
            connect(processor->servers.data(), &AppRcMsLxIpcServersGeneral::newConnection, this,
                    &AppRcServerManager::onNewReverseConnection);
    }
    if (m_passwordKeeper)
        connect(m_passwordKeeper.data(), &QtAbstractPasswordKeeper::changed, this, &AppRcServerManager::changed);
    if (m_coreModule && m_coreModule->m_proxySettings)
        connect(m_coreModule->m_proxySettings.data(), &AppRcNetworkProxySettings::proxySettingsChanged, this,
                &AppRcServerManager::onProxySettingsChanged);
    if (const auto settings = m_appCore.settings) {
        connect(settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppRcServerManager::applySettings);
        connect(settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppRcServerManager::applySettings);
        connect(settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppRcServerManager::applySettings);
    }
    // Comes after the connections, because an enabled setting starts the first stages right here
    // in the constructor.
    applySettings();
}

AppRcServerManager::~AppRcServerManager() = default;

// Writes the setting and nothing else; the actual start or stop happens in applySettings when the
// settings object signals the change.
void AppRcServerManager::setEnabled(bool enabled)
{
    if (m_appCore.settings)
        m_appCore.settings->setValues({{AppSettings::settingName(AppSettings::EnableRemoteAccess),
                                        enabled ? QStringLiteral("1") : QStringLiteral("0")}},
                                      QStringLiteral("AppRcServerManager"));
}

QString AppRcServerManager::password() const
{
    return m_passwordKeeper ? m_passwordKeeper->password() : QString();
}

void AppRcServerManager::generateNewPassword()
{
    if (m_passwordKeeper)
        m_passwordKeeper->setPassword(generateRandomString(RcServerPasswordLength));
}

void AppRcServerManager::applySettings()
{
    if (!m_appCore.settings)
        return;
    const int value = m_appCore.settings->value(AppSettings::settingName(AppSettings::EnableRemoteAccess)).toInt();
    applyEnabled(value != 0);
}

void AppRcServerManager::applyEnabled(bool on)
{
    // applySettings runs on three settings signals, whichever value they are about; an unchanged
    // state must not restart the chain.
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on) {
        m_lastError = AbstractError();
        if (password().isEmpty())
            generateNewPassword();
        processNextStage();
    } else {
        // processNextStage starts from exactly this pair, so the next switch-on begins at the
        // backend server. m_enabled is already false, which makes the handlers ignore a disconnect
        // signal caused below.
        m_stage = NotStarted;
        m_stageResult = StageSucceeded;
        if (m_masterServerClient)
            m_masterServerClient->enable(false);
        if (m_backendServer)
            m_backendServer->enable(false);
    }
    postChanged();
}

// Queued, so that listeners run after the current stage change is complete and a listener that
// switches the server off does not re-enter it.
void AppRcServerManager::postChanged()
{
    QMetaObject::invokeMethod(
        this, [self = QPointer<AppRcServerManager>(this)] {
            if (self)
                emit self->changed();
        },
        Qt::QueuedConnection);
}

void AppRcServerManager::setStage(Stage stage, StageResult result)
{
    // The log shows the road a start takes.
    if (stage != m_stage)
        OMX_LOG_DEFAULT << RcServerManagerLog << "stage " << int(stage);
    m_stage = stage;
    m_stageResult = result;
    postChanged();
}

// Ends the current stage but does not start the next; callers follow a success with
// processNextStage. After a failure the chain stands still until it is switched off and on, a
// proxy setting changes or, from PrepareIdentity on, the master connection is lost.
void AppRcServerManager::finishStage(const AbstractError& error)
{
    if (error.code != 0) {
        OMX_LOG_DEFAULT << RcServerManagerLog << "stage " << int(m_stage) << " failed with error: "
                        << errorToText(error);
        m_stageResult = StageFailed;
        m_lastError = error;
    } else {
        m_stageResult = StageSucceeded;
        m_lastError = AbstractError();
    }
    postChanged();
}

bool AppRcServerManager::masterConnected() const
{
    const auto socket = m_masterServerClient ? m_masterServerClient->socket() : nullptr;
    // A socket on its way down counts as not connected, so no request is sent into it.
    return socket && socket->isConnected() && !socket->isClosing();
}

// Guards against late answers: a reply for a stage that has been left, finished or failed is
// dropped by the handlers that ask here.
bool AppRcServerManager::stageAwaits(Stage stage) const
{
    return m_stage == stage && (m_stageResult == StageRunning || m_stageResult == StageRetrying);
}

quint16 AppRcServerManager::listeningPort() const
{
    const auto server = m_backendServer ? m_backendServer->server() : nullptr;
    return server ? server->serverPort() : 0;
}

// m_stage names the stage just finished, and the case for it starts the following one. With stages
// that finish at once the calls nest: startBackendServer calls back here, which calls
// connectToMasterServer, and so on until one has to wait.
void AppRcServerManager::processNextStage()
{
    if (!m_enabled || m_stageResult != StageSucceeded)
        return;
    const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr;
    switch (m_stage) {
    case NotStarted:
        startBackendServer();
        return;
    case StartBackendServer:
        connectToMasterServer();
        return;
    case ConnectMasterServer:
        prepareIdentity();
        return;
    case PrepareIdentity:
        // A stored identity lets prepareIdentity succeed without a connection, so the connection
        // is checked here before the test needs it.
        if (!masterConnected() || !processor || !processor->control) {
            connectToMasterServer();
            return;
        }
        // The stage is set before the request, so that an answer arriving within the call is
        // already awaited.
        setStage(TestIdentity, StageRunning);
        processor->control->testIdentity();
        return;
    case TestIdentity:
        if (!masterConnected() || !processor || !processor->control) {
            connectToMasterServer();
            return;
        }
        setStage(TestReachability, StageRunning);
        processor->control->testReachability();
        return;
    case TestReachability:
        sendStatusReport();
        return;
    case ReportStatus:
    case Running:
        break;
    }
    OMX_LOG_DEFAULT << RcServerManagerLog << "Done!";
    setStage(Running, StageSucceeded);
}

void AppRcServerManager::startBackendServer()
{
    setStage(StartBackendServer, StageRunning);
    OMX_LOG_DEFAULT << RcServerManagerLog << "starting backend server...";
    const auto server = m_backendServer ? m_backendServer->server() : nullptr;
    if (m_backendServer)
        m_backendServer->enable(true);
    if (server && server->isListening()) {
        finishStage(AbstractError());
        processNextStage();
        return;
    }
    // finishStage takes code 0 as success, so a server that does not listen and names no reason
    // gets code 1.
    AbstractError error = server ? server->serverError() : AbstractError();
    if (error.code == 0)
        error = AbstractError(1, "GenericError", "apprcservermanager,232");
    finishStage(error);
}

void AppRcServerManager::connectToMasterServer()
{
    setStage(ConnectMasterServer, StageRunning);
    OMX_LOG_DEFAULT << RcServerManagerLog << "connecting to master server...";
    if (m_masterServerClient)
        m_masterServerClient->enable(true);
    // An open connection gives no further signal, so the stage ends here; otherwise
    // onMasterServerSocketConnected ends it later.
    if (masterConnected()) {
        finishStage(AbstractError());
        processNextStage();
    }
}

void AppRcServerManager::prepareIdentity()
{
    const auto keeper = m_coreModule ? m_coreModule->m_identityKeeper : nullptr;
    const bool hasIdentity = keeper && !keeper->isEmpty();
    if (!hasIdentity && !masterConnected()) {
        connectToMasterServer();
        return;
    }
    setStage(PrepareIdentity, StageRunning);
    if (hasIdentity) {
        finishStage(AbstractError());
        processNextStage();
        return;
    }
    const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr;
    if (processor && processor->identityGen)
        processor->identityGen->requestNewIdentity();
    else
        finishStage(AbstractError(1, "GenericError", "apprcservermanager,266"));
}

void AppRcServerManager::sendStatusReport()
{
    if (!masterConnected()) {
        connectToMasterServer();
        return;
    }
    setStage(ReportStatus, StageRunning);
    const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr;
    // No answer to the report is awaited: the stage succeeds as soon as the report is handed over.
    if (processor && processor->servers)
        processor->servers->reportStatus(listeningPort());
    finishStage(AbstractError());
    processNextStage();
}

void AppRcServerManager::restartMasterConnection()
{
    if (!m_masterServerClient)
        return;
    m_masterServerClient->enable(false);
    m_masterServerClient->enable(true);
}

void AppRcServerManager::onMasterServerSocketConnected(bool connected)
{
    if (!m_enabled)
        return;
    // While connecting, a disconnect changes nothing: the stage stays open for the next successful
    // attempt.
    if (stageAwaits(ConnectMasterServer)) {
        if (connected) {
            finishStage(AbstractError());
            processNextStage();
        }
        return;
    }
    // Stages before PrepareIdentity do not depend on the connection. The comparison needs the enum
    // to list the stages in the order they run.
    if (connected || m_stage < PrepareIdentity)
        return;
    OMX_LOG_DEFAULT << RcServerManagerLog << "lost connection with master server. Reconnecting...";
    const auto socket = m_masterServerClient ? m_masterServerClient->socket() : nullptr;
    m_lastError = socket ? socket->lastError() : AbstractError();
    // For example, a drop in Running leads here, and the next connect passes through the identity
    // and reachability tests and reports the port again.
    setStage(ConnectMasterServer, StageRetrying);
}

void AppRcServerManager::onMasterServerSocketError(AbstractError error)
{
    if (!m_enabled)
        return;
    if (stageAwaits(ConnectMasterServer)) {
        // Not a failure: the stage still awaits a connection, and m_lastError shows why it has
        // none yet.
        m_stageResult = StageRetrying;
        m_lastError = error;
        postChanged();
        return;
    }
    // These stages wait for an answer that may not come after a socket error, so the error ends
    // them instead of leaving them waiting.
    if (stageAwaits(PrepareIdentity) || stageAwaits(TestIdentity) || stageAwaits(TestReachability)
        || stageAwaits(ReportStatus))
        finishStage(error);
}

void AppRcServerManager::onRequestNewIdentityFinished(AbstractError error)
{
    if (!m_enabled || !stageAwaits(PrepareIdentity))
        return;
    finishStage(error);
    if (error.code != 0)
        return;
    // The open session was made without this certificate and would fail the
    // identity test for ever: the master must see it on a new connection.
    OMX_LOG_DEFAULT << RcServerManagerLog << "reconnecting to master server with the new identity...";
    // Moved to the connect stage before disabling: the disconnect signal then finds a stage that
    // ignores it, instead of being handled as a lost connection.
    setStage(ConnectMasterServer, StageRunning);
    if (m_masterServerClient)
        m_masterServerClient->enable(false);
    connectToMasterServer();
}

void AppRcServerManager::onTestIdentityFinished(bool isOk)
{
    if (!m_enabled || !stageAwaits(TestIdentity))
        return;
    if (isOk) {
        finishStage(AbstractError());
        processNextStage();
        return;
    }
    OMX_LOG_DEFAULT << RcServerManagerLog << "resetting identity...";
    if (m_coreModule && m_coreModule->m_identityKeeper)
        m_coreModule->m_identityKeeper->setIdentity(QByteArray(), QByteArray());
    // Back to the beginning before the restart, so that the disconnect it causes is ignored as
    // coming before PrepareIdentity. With the identity cleared, the new run asks for a fresh one.
    m_stage = NotStarted;
    m_stageResult = StageSucceeded;
    restartMasterConnection();
    processNextStage();
}

void AppRcServerManager::onTestReachabilityFinished(bool isReachable, AbstractError error)
{
    if (!m_enabled || !stageAwaits(TestReachability))
        return;
    // Unreachable is a valid result, not an error, and the start goes on. After an error the
    // earlier reachability value stays.
    if (error.code == 0)
        m_reachability = isReachable ? RemoteControl::Reachable : RemoteControl::Unreachable;
    finishStage(error);
    if (error.code == 0)
        processNextStage();
}

void AppRcServerManager::onNewReverseConnection()
{
    const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr;
    if (!processor || !processor->servers)
        return;
    QtAbstractServer::SocketPtr socket(processor->servers->takeReadyConnection());
    if (!socket)
        return;
    // One that completes after the server was switched off must not reach the engine.
    if (!m_enabled || !m_backendServer || !m_backendServer->isEnabled() || !m_backendServer->lxIpcServer) {
        OMX_LOG_DEFAULT << RcServerManagerLog << "closing a reverse connection that came while the server is off.";
        socket->abort();
        return;
    }
    OMX_LOG_DEFAULT << RcServerManagerLog << "got new reverse connection.";
    m_backendServer->lxIpcServer->addReverseConnection(std::move(socket));
}

void AppRcServerManager::onProxySettingsChanged(bool serverSocket)
{
    if (!m_enabled)
        return;
    if (m_stage == Running) {
        // Here the backend server keeps listening and only the master connection is renewed. The
        // drop moves the chain back to the connect stage.
        if (!serverSocket) {
            restartMasterConnection();
            return;
        }
        if (m_backendServer)
            m_backendServer->resetListen();
        // The master would go on sending clients to the old port.
        const auto processor = m_masterServerClient ? m_masterServerClient->processor() : nullptr;
        if (masterConnected() && processor && processor->servers)
            processor->servers->reportStatus(listeningPort());
        return;
    }
    // Halfway through a start there is no single step to redo, so the chain is reset to NotStarted
    // and run from the beginning; an existing password is kept.
    applyEnabled(false);
    applyEnabled(true);
}
