/*
 * Drives one connection attempt to a remote application as a chain of stages: master server,
 * identity, identity test, server status, own reachability, then the connection itself. enterStage
 * opens a stage and a request is sent; the matching on... handler checks isStageOpen, finishStage
 * records the result, and processNextStage chooses what follows the stage just finished. All of
 * them share m_state, which restart replaces for each attempt and which is worked on in the
 * manager's own thread. The attempt ends running on success or on the first failure; password
 * checking and the handshake are handled beside the chain.
 */
#include "apprcclientmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "appremotebackendclientmodule.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "apprcanalytics.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipcclientsgeneral.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcnetworkproxysettings.h"
#include "apprcpasswordssqltable.h"
#include "apprcpeeridentitykeeper.h"
#include "client/appremotebackendclientlxipcprocessor.h"
#include "qtadvancedclientsocket.h"
#include "qtapplogstream.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtsocketconnectionkeeper.h"
#include "qtsocketaddress.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <QThread>

namespace {

const char* const RcClientLog = "[AppRcClientManager]: ";

} // namespace

AppRcClientManager::AppRcClientManager(QSharedPointer<AppRcPasswordsSqlTable> passwords,
                                       QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                       QSharedPointer<AppRemoteBackendClientModule> backendClientModule,
                                       QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClientModule,
                                       QObject* parent)
    : QtRunningObject(parent), m_passwords(std::move(passwords)), m_coreModule(std::move(coreModule)),
      m_backendClientModule(std::move(backendClientModule)),
      m_masterServerClientModule(std::move(masterServerClientModule))
{
    // Qt needs these types registered by name to carry them as signal arguments in queued
    // connections between threads.
    qRegisterMetaType<AbstractError>("AbstractError");
    qRegisterMetaType<RemoteControl::ReachabilityStatus>("RemoteControl::ReachabilityStatus");
    // All connecting is done here: the keeper must never reconnect by itself.
    if (m_backendClientModule && m_backendClientModule->connectionKeeper)
        m_backendClientModule->connectionKeeper->setServerAddress(QtSocketAddress());
    if (m_masterServerClientModule) {
        m_masterSocket = m_masterServerClientModule->socket();
        if (m_masterSocket) {
            connect(m_masterSocket.data(), &QtAbstractSocket::connectedStateChanged, this,
                    &AppRcClientManager::onMasterServerSocketConnected);
            connect(m_masterSocket.data(), &QtAbstractSocket::errorOccurred, this,
                    &AppRcClientManager::onMasterServerSocketError);
        }
        if (const auto processor = m_masterServerClientModule->processor()) {
            if (processor->identityGen)
                connect(processor->identityGen.data(), &AppRcMsLxIpcIdentityGen::requestNewIdentityFinished, this,
                        &AppRcClientManager::onRequestNewIdentityFinished);
            if (processor->control) {
                connect(processor->control.data(), &AppRcMsLxIpcControl::testIdentityFinished, this,
                        &AppRcClientManager::onTestIdentityFinished);
                connect(processor->control.data(), &AppRcMsLxIpcControl::testReachabilityFinished, this,
                        &AppRcClientManager::onTestReachabilityFinished);
            }
            if (const auto clients = processor->clients) {
                connect(clients.data(), &AppRcMsLxIpcClientsGeneral::queryServerStatusFinished, this,
                        &AppRcClientManager::onQueryServerStatusFinished);
                connect(clients.data(), &AppRcMsLxIpcClientsGeneral::requestReverseConnectFinished, this,
                        &AppRcClientManager::onRequestReverseConnectFinished);
                connect(clients.data(), &AppRcMsLxIpcClientsGeneral::requestProxyConnectFinished, this,
                        &AppRcClientManager::onRequestProxyConnectFinished);
                connect(clients.data(), &AppRcMsLxIpcClientsGeneral::requestProxyConnect__ResultFromServer, this,
                        &AppRcClientManager::onRequestProxyConnect__ResultFromServer);
            }
        }
    }
    if (m_coreModule && m_coreModule->m_proxySettings)
        connect(m_coreModule->m_proxySettings.data(), &AppRcNetworkProxySettings::proxySettingsChanged, this,
                &AppRcClientManager::onProxySettingsChanged);
    if (m_backendClientModule) {
        // The cast gives null for a socket of another class; connectToAppServer then fails the
        // attempt with "no client socket".
        m_clientSocket = qSharedPointerObjectCast<QtAdvancedClientSocket>(m_backendClientModule->socket());
        if (m_clientSocket) {
            connect(m_clientSocket.data(), &QtAbstractSocket::connectedStateChanged, this,
                    &AppRcClientManager::onClientSocketConnected);
            connect(m_clientSocket.data(), &QtAbstractSocket::errorOccurred, this,
                    &AppRcClientManager::onClientSocketError);
        }
        if (const auto processor = m_backendClientModule->processor) {
            if (processor->passwordCheckClient) {
                connect(processor->passwordCheckClient.data(), &QtLxIpcPasswordCheckClientPart::unauthorized, this,
                        &AppRcClientManager::onUnauthorized);
                connect(processor->passwordCheckClient.data(), &QtLxIpcPasswordCheckClientPart::authorized, this,
                        &AppRcClientManager::onAuthorized);
            }
            if (processor->handshake)
                connect(processor->handshake.data(), &QtLxIpcHandshakePart::finished, this,
                        &AppRcClientManager::onHandshakeFinished);
        }
    }
}

AppRcClientManager::~AppRcClientManager() = default;

QSharedPointer<AppRcClientManager> AppRcClientManager::create(
    QSharedPointer<AppRcPasswordsSqlTable> passwords, QSharedPointer<AppRemoteControlCoreModule> coreModule,
    QSharedPointer<AppRemoteBackendClientModule> backendClientModule,
    QSharedPointer<AppRemoteControlMasterServerClientModule> masterServerClientModule)
{
    // No parent is given: the shared pointer returned below owns the manager, and a parent would
    // delete it a second time.
    auto* manager = trackQObject(new AppRcClientManager(std::move(passwords), std::move(coreModule),
                                                        std::move(backendClientModule),
                                                        std::move(masterServerClientModule)));
    manager->setObjectName(QStringLiteral("AppRcClientManager"));
    return QSharedPointer<AppRcClientManager>(manager);
}

// Queued even within the manager's thread, so listeners run after the current handler has returned
// and never see m_state halfway through a change of stage.
void AppRcClientManager::postChanged()
{
    QMetaObject::invokeMethod(this, &AppRcClientManager::changed, Qt::QueuedConnection);
}

void AppRcClientManager::connectToServer(QString serverName)
{
    // m_state belongs to the manager's thread, so a call from elsewhere is repeated there with its
    // own copy of the name.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, serverName] { connectToServer(serverName); }, Qt::QueuedConnection);
        return;
    }
    // An empty name is refused, and so is a request that setRunning(true) turns down, which leaves
    // m_state alone. Running must be set before restart, because processNextStage does nothing
    // while the manager is not running.
    if (serverName.isEmpty() || !setRunning(true))
        return;
    restart(serverName);
    postChanged();
}

void AppRcClientManager::restart(const QString& serverName)
{
    // processNextStage goes on only from StageSucceeded, so restart relies on a default
    // ConnectionState counting as NotStarted already succeeded. The name must not be a reference
    // into m_state, as this assignment would wipe it before the next line reads it.
    m_state = ConnectionState();
    m_state.serverName = serverName;
    processNextStage();
    postChanged();
}

void AppRcClientManager::enterStage(Stage stage)
{
    m_state.stage = stage;
    m_state.stageResult = StageRunning;
    postChanged();
}

// Answers arrive asynchronously and may belong to a stage already left. Handlers use this test to
// drop them: the stage must be the current one, not yet failed, and the manager still running.
bool AppRcClientManager::isStageOpen(Stage stage) const
{
    return isRunning() && m_state.stage == stage && m_state.stageResult < StageFailed;
}

bool AppRcClientManager::masterConnected() const
{
    return m_masterSocket && m_masterSocket->isConnected();
}

// m_state.stage is the stage that has just succeeded, and each case starts the one after it. While
// a stage is still running, or after it failed, the call does nothing. A case that finds the
// master server connection gone goes back to ConnectMasterServer, and the chain then runs through
// the later stages again.
void AppRcClientManager::processNextStage()
{
    if (!isRunning() || m_state.stageResult != StageSucceeded)
        return;
    const auto processor = m_masterServerClientModule ? m_masterServerClientModule->processor() : nullptr;
    switch (m_state.stage) {
    case NotStarted:
        connectToMasterServer();
        break;
    case ConnectMasterServer:
        prepareIdentity();
        break;
    case PrepareIdentity:
        if (!masterConnected() || !processor || !processor->control) {
            connectToMasterServer();
            break;
        }
        enterStage(TestIdentity);
        processor->control->testIdentity();
        break;
    case TestIdentity:
        if (!masterConnected() || !processor || !processor->clients) {
            connectToMasterServer();
            break;
        }
        enterStage(QueryServerStatus);
        processor->clients->queryServerStatus(m_state.serverName);
        break;
    case QueryServerStatus:
        // A server that can be reached is connected directly, so this side's own reachability is
        // tested only when it is not. For example, server Unreachable and own test Reachable leads
        // to ConnectReverse; both Unreachable leads to ConnectViaProxy.
        if (m_state.serverReachability == RemoteControl::Reachable) {
            connectToAppServer();
        } else if (masterConnected() && processor && processor->control) {
            enterStage(TestReachability);
            processor->control->testReachability();
        } else {
            connectToMasterServer();
        }
        break;
    case TestReachability:
        connectToAppServer();
        break;
    case ConnectServer:
    case Connected:
        OMX_LOG_DEFAULT << RcClientLog << "Done!";
        // Connected is set before running is cleared, so whoever reads the stage on the running
        // signal already finds it. AppRcClientLoadManager depends on this: neither running nor
        // Connected would read as not loading.
        m_state.stage = Connected;
        m_state.stageResult = StageSucceeded;
        postChanged();
        setRunning(false);
        if (m_coreModule && m_coreModule->m_analytics)
            m_coreModule->m_analytics->connectingFinished(true, AbstractError());
        break;
    default:
        break;
    }
}

// Records the outcome but never advances, so callers that want the next stage call
// processNextStage themselves. An AbstractError without an error counts as success and clears
// lastError. On failure the result and the error are stored before running is cleared, so that
// listeners to that change can read them.
void AppRcClientManager::finishStage(const AbstractError& error)
{
    if (error.isError()) {
        OMX_LOG_DEFAULT << RcClientLog << "stage " << m_state.stage << " failed with error: " << errorToText(error);
        m_state.stageResult = StageFailed;
        m_state.lastError = error;
        setRunning(false);
        if (m_coreModule && m_coreModule->m_analytics)
            m_coreModule->m_analytics->connectingFinished(true, error);
    } else {
        m_state.stageResult = StageSucceeded;
        m_state.lastError = AbstractError();
    }
    postChanged();
}

// May pass through several stages before it returns. With the master server connected and an
// identity at hand, ConnectMasterServer leads to prepareIdentity and on to the identity test
// within one call, so callers should not assume the stage is unchanged afterwards.
void AppRcClientManager::finishStageOk()
{
    finishStage(AbstractError());
    processNextStage();
}

void AppRcClientManager::connectToMasterServer()
{
    // Opened before the module is enabled, because onMasterServerSocketConnected takes a
    // connection as success only while this stage is open.
    enterStage(ConnectMasterServer);
    OMX_LOG_DEFAULT << RcClientLog << "connecting to master server...";
    if (m_masterServerClientModule) {
        m_masterServerClientModule->enable(true);
        if (!masterConnected())
            m_masterServerClientModule->forceConnect();
    }
    // An existing connection sends no new signal, so the stage is finished here. A socket in
    // ClosingState may still count as connected but is about to drop, and is not accepted.
    if (masterConnected() && m_masterSocket->state() != QtAbstractSocket::ClosingState)
        finishStageOk();
}

void AppRcClientManager::prepareIdentity()
{
    // A missing keeper counts as no identity. A new identity is requested from the master server,
    // hence the connection is needed first; an identity already held completes the stage without
    // one.
    const bool noIdentity =
        !m_coreModule || !m_coreModule->m_identityKeeper || m_coreModule->m_identityKeeper->isEmpty();
    if (noIdentity && !masterConnected()) {
        connectToMasterServer();
        return;
    }
    enterStage(PrepareIdentity);
    if (!noIdentity) {
        finishStageOk();
        return;
    }
    const auto processor = m_masterServerClientModule ? m_masterServerClientModule->processor() : nullptr;
    if (processor && processor->identityGen)
        processor->identityGen->requestNewIdentity();
}

void AppRcClientManager::connectToAppServer()
{
    // Only the direct way does without the master server. The reverse and proxy requests both
    // travel over its connection, so they wait until it is back.
    if (m_state.serverReachability != RemoteControl::Reachable && !masterConnected()) {
        connectToMasterServer();
        return;
    }
    enterStage(ConnectServer);
    OMX_LOG_DEFAULT << RcClientLog << "connecting to server...";
    if (!m_clientSocket) {
        finishStage(genericError(1, "apprcclientmanager,socket", "no client socket"));
        return;
    }
    if (m_clientSocket->isConnected()) {
        finishStageOk();
        return;
    }
    const auto processor = m_masterServerClientModule ? m_masterServerClientModule->processor() : nullptr;
    // connectionKind is set before each connect, listen or request, because the socket and answer
    // handlers read it to decide whether and how an event applies.
    if (m_state.serverReachability == RemoteControl::Reachable) {
        OMX_LOG_DEFAULT << RcClientLog << "performing direct connection...";
        m_state.connectionKind = ConnectDirect;
        m_clientSocket->connectToServer(
            QtSocketAddress(m_state.serverAddress, m_state.serverPort, m_state.serverName), QIODevice::ReadWrite);
    } else if (m_state.ownReachability == RemoteControl::Reachable) {
        m_state.connectionKind = ConnectReverse;
        // Port 0 lets the system pick a free port. Listening therefore comes first: if the system
        // picks 50123, serverPort() returns 50123 and that number goes out in the request for the
        // server to connect back to.
        if (!m_clientSocket->listen(QtSocketAddress(QHostAddress(QHostAddress::Any), 0))) {
            finishStage(m_clientSocket->lastError().isError()
                            ? m_clientSocket->lastError()
                            : genericError(1, "apprcclientmanager,listen", "cannot listen for the reverse connection"));
            return;
        }
        if (processor && processor->clients)
            processor->clients->requestReverseConnect(m_state.serverName, m_clientSocket->serverPort());
    } else {
        // The socket is not touched yet. The proxy's address comes with the answer, and
        // onRequestProxyConnectFinished connects to it.
        m_state.connectionKind = ConnectViaProxy;
        if (processor && processor->clients)
            processor->clients->requestProxyConnect(m_state.serverName);
    }
}

// For direct and reverse connections one of the certificate's common names must equal the
// requested name in full: "abc" does not match "ab" or "ABC". A socket without TLS or without a
// peer certificate is refused. For a proxied connection no name is compared here.
bool AppRcClientManager::peerIsTheServer() const
{
    if (m_state.connectionKind == ConnectViaProxy)
        return true;
    const auto* ssl = m_clientSocket ? qobject_cast<QSslSocket*>(m_clientSocket->ioDevice()) : nullptr;
    if (!ssl)
        return false;
    const QSslCertificate peer = ssl->peerCertificate();
    return !peer.isNull() && peer.subjectInfo(QSslCertificate::CommonName).contains(m_state.serverName);
}

void AppRcClientManager::onMasterServerSocketConnected(bool connected)
{
    if (!isRunning())
        return;
    // While this stage is open a disconnect is ignored; a failure to connect is taken from
    // onMasterServerSocketError instead.
    if (isStageOpen(ConnectMasterServer)) {
        if (connected)
            finishStageOk();
        return;
    }
    // In any later stage a lost master server connection ends the attempt. NotStarted is exempt
    // because onRequestNewIdentityFinished and onTestIdentityFinished drop the connection on
    // purpose, and both leave that stage set while they do it.
    if (connected || m_state.stage == NotStarted)
        return;
    OMX_LOG_DEFAULT << RcClientLog << "lost connection with master server. Aborting...";
    m_state.stage = ConnectMasterServer;
    m_state.stageResult = StageRunning;
    AbstractError error = m_masterSocket ? m_masterSocket->lastError() : AbstractError();
    // A socket closed without an error would make finishStage record a success, so an error is put
    // in its place. The stage was set back to ConnectMasterServer above, so the failure is
    // reported for that stage.
    if (!error.isError())
        error = AbstractError(1, "GenericError", "apprcclientmanager,265");
    finishStage(error);
}

void AppRcClientManager::onMasterServerSocketError(AbstractError error)
{
    if (isStageOpen(ConnectMasterServer))
        finishStage(error);
}

void AppRcClientManager::onRequestNewIdentityFinished(AbstractError error)
{
    if (!isStageOpen(PrepareIdentity))
        return;
    // finishStageOk would go straight on to the identity test over the present connection, so only
    // the result is recorded here.
    finishStage(error);
    if (error.isError())
        return;
    // The master tests the certificate presented on the connection, and this
    // one was made without it: connect again with the new identity, or its
    // test fails and every new identity is reset again, without end.
    OMX_LOG_DEFAULT << RcClientLog << "reconnecting to master server with the new identity...";
    // Set before the module is disabled, so that the disconnect is not taken for a loss.
    // stageResult is still StageSucceeded from finishStage, which lets processNextStage begin
    // again at the master server, with the server name kept.
    m_state.stage = NotStarted;
    if (m_masterServerClientModule) {
        m_masterServerClientModule->enable(false);
        m_masterServerClientModule->enable(true);
    }
    processNextStage();
}

void AppRcClientManager::onTestIdentityFinished(bool isOk)
{
    if (!isStageOpen(TestIdentity))
        return;
    if (isOk) {
        finishStageOk();
        return;
    }
    OMX_LOG_DEFAULT << RcClientLog << "resetting identity...";
    // Clears the refused identity, so that prepareIdentity requests a new one on the next round if
    // the keeper then reports itself empty.
    if (m_coreModule && m_coreModule->m_identityKeeper)
        m_coreModule->m_identityKeeper->setIdentity(QByteArray(), QByteArray());
    // Copied, because m_state is replaced on the next line and again inside restart. The early
    // reset also puts the stage back to its default before the connection is dropped, so the drop
    // does not abort the attempt.
    const QString name = m_state.serverName;
    m_state = ConnectionState();
    if (m_masterServerClientModule) {
        m_masterServerClientModule->enable(false);
        m_masterServerClientModule->enable(true);
    }
    restart(name);
}

void AppRcClientManager::onQueryServerStatusFinished(QString address, ushort port,
                                                     RemoteControl::ReachabilityStatus reachability,
                                                     AbstractError error)
{
    if (!isStageOpen(QueryServerStatus))
        return;
    // The address and reachability are stored before processNextStage, which chooses the way to
    // connect from them. An error leaves them as they were and ends the attempt.
    if (!error.isError()) {
        m_state.serverAddress = address;
        m_state.serverPort = port;
        m_state.serverReachability = reachability;
    }
    finishStage(error);
    if (!error.isError())
        processNextStage();
}

void AppRcClientManager::onTestReachabilityFinished(bool isReachable, AbstractError error)
{
    if (!isStageOpen(TestReachability))
        return;
    // Being unreachable is a valid answer, not a failure: isReachable false without an error moves
    // on and ends in a proxied connection. Only an error stops the attempt.
    if (!error.isError())
        m_state.ownReachability = isReachable ? RemoteControl::Reachable : RemoteControl::Unreachable;
    finishStage(error);
    if (!error.isError())
        processNextStage();
}

// Success is not acted on, since it only means the request went through; the stage finishes when
// the server's connection arrives at the listening client socket. An error counts only if the
// reverse way is still the one in use.
void AppRcClientManager::onRequestReverseConnectFinished(AbstractError error)
{
    if (error.isError() && isStageOpen(ConnectServer) && m_state.connectionKind == ConnectReverse)
        finishStage(error);
}

void AppRcClientManager::onRequestProxyConnectFinished(AbstractError error, QString proxyServerAddr,
                                                       ushort proxyServerPort, QString sslName)
{
    if (!isStageOpen(ConnectServer) || m_state.connectionKind != ConnectViaProxy)
        return;
    if (error.isError()) {
        finishStage(error);
        return;
    }
    if (m_clientSocket)
        m_clientSocket->connectToServer(QtSocketAddress(proxyServerAddr, proxyServerPort, sslName),
                                        QIODevice::ReadWrite);
}

void AppRcClientManager::onRequestProxyConnect__ResultFromServer(AbstractError error)
{
    if (!isStageOpen(ConnectServer) || m_state.connectionKind != ConnectViaProxy)
        return;
    if (error.isError()) {
        m_state.proxyConfirmed = false;
        // Aborted while the stage is still open: onClientSocketConnected ignores a disconnect
        // then, whereas after finishStage it would emit disconnectedFromRemoteApp for a session
        // that never began.
        if (m_clientSocket && m_clientSocket->isConnected())
            m_clientSocket->abort();
        finishStage(error);
        return;
    }
    m_state.proxyConfirmed = true;
    if (m_clientSocket && m_clientSocket->isConnected())
        finishStageOk();
}

void AppRcClientManager::onClientSocketConnected(bool connected)
{
    if (isStageOpen(ConnectServer)) {
        // A disconnect during the attempt decides nothing here; the error handlers end the stage.
        if (!connected)
            return;
        // An outgoing TLS socket reports the TCP connection first: the peer's
        // certificate is judged once the handshake is over.
        auto* ssl = qobject_cast<QSslSocket*>(m_clientSocket->ioDevice());
        if (m_state.connectionKind != ConnectViaProxy && ssl && !ssl->isEncrypted()) {
            // Drops an earlier wait, so that a repeated connected signal leaves a single one
            // pending. The wait fires once, then calls this handler again, which checks the stage
            // and the peer afresh, as the attempt may have ended meanwhile.
            disconnect(m_encryptedConnection);
            m_encryptedConnection = connect(ssl, &QSslSocket::encrypted, this, [this] {
                disconnect(m_encryptedConnection);
                if (m_clientSocket && m_clientSocket->isConnected())
                    onClientSocketConnected(true);
            });
            return;
        }
        disconnect(m_encryptedConnection);
        // Checked before the engine's password demand can be answered.
        if (!peerIsTheServer()) {
            OMX_LOG_DEFAULT << RcClientLog << "the peer is not " << m_state.serverName << "; aborting";
            m_clientSocket->abort();
            finishStage(AbstractError(9, "GenericError", "apprcclientmanager,peer",
                                      "the remote application's certificate is not of the id asked for"));
            return;
        }
        finishStageOk();
        return;
    }
    // Outside an open ConnectServer stage only the loss of the connection matters, and it is
    // announced to listeners.
    if (connected)
        return;
    OMX_LOG_DEFAULT << RcClientLog << "connection to app server was terminated.";
    emit disconnectedFromRemoteApp();
}

void AppRcClientManager::onClientSocketError(AbstractError error)
{
    if (isStageOpen(ConnectServer)) {
        // A code 0 error is ignored in one case: a proxied connection that the server has not yet
        // confirmed, where the stage stays open for onRequestProxyConnect__ResultFromServer. Code
        // 0 on a direct or reverse connection, or after the confirmation, ends the attempt.
        if (error.isError() || m_state.connectionKind != ConnectViaProxy || m_state.proxyConfirmed)
            // A code 0 here still ends the attempt: as a failure, never as a success.
            finishStage(error.isError() ? error : genericError(1, "apprcclientmanager,socket"));
        return;
    }
    // The attempt already finished and running is false, so finishStage is not used and
    // connectingFinished is not reported again. Leaving the state failed lets the views show the
    // error and onProxySettingsChanged reconnect.
    if (m_state.stage == Connected) {
        m_state.stage = ConnectServer;
        m_state.stageResult = StageFailed;
        m_state.lastError = error;
        postChanged();
    }
}

void AppRcClientManager::onUnauthorized()
{
    const auto part = m_backendClientModule && m_backendClientModule->processor
                          ? m_backendClientModule->processor->passwordCheckClient
                          : nullptr;
    // A second demand after a stored password was sent means it was refused, so it is deleted and
    // the user is asked. Example: the first demand finds a saved password and sends it without
    // asking; the second lands here and removes it; a third finds nothing saved and just asks.
    if (m_state.savedPasswordTried) {
        m_state.savedPasswordTried = false;
        if (m_passwords)
            m_passwords->removePassword(m_state.serverName);
        emit unauthorized();
        return;
    }
    const QString saved = m_passwords ? m_passwords->readAll().value(m_state.serverName) : QString();
    if (saved.isEmpty() || !part) {
        emit unauthorized();
        return;
    }
    m_state.savedPasswordTried = true;
    part->authorize(saved, true);
}

// Clears the flag once the password is accepted; otherwise the next demand, perhaps on a later
// connection, would delete a good stored password instead of trying it.
void AppRcClientManager::onAuthorized()
{
    m_state.savedPasswordTried = false;
}

void AppRcClientManager::authorize(QString password, bool savePassword)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, password, savePassword] { authorize(password, savePassword); },
                                  Qt::QueuedConnection);
        return;
    }
    // An empty password is not sent; the user is asked again.
    if (password.isEmpty()) {
        emit unauthorized();
        return;
    }
    // The password is stored before the server has judged it. Setting savedPasswordTried makes a
    // refusal remove it again in onUnauthorized. A password not to be saved clears the flag, so
    // its refusal deletes nothing from the store.
    if (savePassword) {
        m_state.savedPasswordTried = true;
        if (m_passwords)
            m_passwords->rememberPassword(m_state.serverName, password);
    } else {
        m_state.savedPasswordTried = false;
    }
    if (m_backendClientModule && m_backendClientModule->processor && m_backendClientModule->processor->passwordCheckClient)
        m_backendClientModule->processor->passwordCheckClient->authorize(password, true);
}

void AppRcClientManager::onHandshakeFinished(bool isOk)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, isOk] { onHandshakeFinished(isOk); }, Qt::QueuedConnection);
        return;
    }
    // Only a failed handshake on an established connection is handled; during the attempt itself
    // the socket handlers decide.
    if (isOk || m_state.stage != Connected)
        return;
    OMX_LOG_DEFAULT << RcClientLog << "handshake has failed.";
    // The state is marked failed before disconnecting, so a socket error raised by the disconnect
    // no longer finds Connected in onClientSocketError and cannot overwrite this one.
    m_state.stage = ConnectServer;
    m_state.stageResult = StageFailed;
    m_state.lastError = AbstractError(13, "GenericError", "apprcclientmanager,747");
    if (m_clientSocket)
        m_clientSocket->disconnectFromServer();
    emit changed();
}

void AppRcClientManager::onProxySettingsChanged(bool serverSocket)
{
    // Retries only after a failure: a running attempt and a live connection are left alone, as are
    // changes flagged serverSocket. connectToServer takes the name by value, so it survives the
    // reset of m_state in restart.
    if (!serverSocket && !isRunning() && m_state.stageResult == StageFailed && !m_state.serverName.isEmpty())
        connectToServer(m_state.serverName);
}
