/*
 * Mirrors the server manager's state into an object that QML reads, across a thread boundary. Each
 * report of the manager makes postState read it in the manager's thread, turn the values into a
 * State and queue that to store(), which compares it with the kept copy and signals what differs.
 * Requests go the other way as calls posted to the manager, and the kept state moves only when the
 * manager reports back. The guard, shared with the handlers, stands between them and the
 * destruction of this object.
 */
#include "remote/cppqmlapprcserver.h"

#include "appabstracterrortostring.h"
#include "apprcservermanager.h"

CppQmlAppRcServer::CppQmlAppRcServer(QWeakPointer<AppRcServerManager> manager, QObject* parent)
    : QObject(parent)
{
    setManager(std::move(manager));
}

CppQmlAppRcServer::~CppQmlAppRcServer()
{
    // Comes first because disconnecting stops neither a handler that is already running nor the
    // first read queued by setManager; both hold their own copy of the guard.
    m_guard->unset();
    disconnect(m_changedConnection);
}

void CppQmlAppRcServer::setManager(QWeakPointer<AppRcServerManager> manager)
{
    // Taken once; the handlers carry their own copy of it.
    if (m_manager.toStrongRef())
        return;
    m_manager = std::move(manager);
    const auto m = m_manager.toStrongRef();
    if (!m)
        return;
    // Direct: the manager is read in its own thread, which may be inside the
    // handler while this object goes in its own; the guard makes that wait.
    m_changedConnection = connect(
        m.get(), &AppRcServerManager::changed, m.get(),
        [guard = m_guard, weak = m_manager] { postState(guard, weak); }, Qt::DirectConnection);
    // Fills the state once without waiting for a change. It follows the connect, so a change in
    // between is not missed; if the same state arrives twice, the second store() emits nothing.
    QMetaObject::invokeMethod(m.get(), [guard = m_guard, weak = m_manager] { postState(guard, weak); },
                              Qt::QueuedConnection);
}

void CppQmlAppRcServer::setEnabled(bool enabled)
{
    // The property follows when the manager reports back.
    if (const auto m = m_manager.toStrongRef())
        QMetaObject::invokeMethod(m.get(), [m, enabled] { m->setEnabled(enabled); }, Qt::AutoConnection);
}

void CppQmlAppRcServer::generateNewPassword()
{
    // The lambda holds a strong reference, so the manager lives until a queued call has run.
    if (const auto m = m_manager.toStrongRef())
        QMetaObject::invokeMethod(m.get(), [m] { m->generateNewPassword(); }, Qt::AutoConnection);
}

CppQmlAppRcServer::State CppQmlAppRcServer::stateOf(const AppRcServerManager& manager)
{
    ManagerValues v;
    v.enabled = manager.isEnabled();
    v.stage = manager.stage();
    v.stageResult = manager.stageResult();
    v.lastError = manager.lastError();
    v.reachability = manager.reachability();
    v.password = manager.password();
    return stateOf(v);
}

CppQmlAppRcServer::State CppQmlAppRcServer::stateOf(const ManagerValues& manager)
{
    State s;
    s.enabled = manager.enabled;
    s.password = manager.password;
    s.reachability = RemoteControl::ReachabilityStatus(manager.reachability);
    // A disabled server keeps the default ServerTurnedOff and an empty text whatever its stage and
    // last error are; password and reachability are already filled in.
    if (!s.enabled)
        return s;
    // A lambda, so that the error text is built only in the branches that show it.
    const auto errorText = [&] { return AppAbstractErrorToString().toString(manager.lastError, true); };
    switch (manager.stageResult) {
    case AppRcServerManager::StageRunning:
        s.status = RemoteControl::ServerStarting;
        s.statusString = tr("Starting...");
        break;
    case AppRcServerManager::StageRetrying:
        s.status = RemoteControl::ServerStillStarting;
        s.statusString = tr("Starting...") + QStringLiteral(" (") + errorText() + QStringLiteral(")");
        break;
    case AppRcServerManager::StageFailed:
        s.status = RemoteControl::ServerFailedToStart;
        s.statusString = tr("Failed to start.") + QLatin1Char(' ') + tr("Error: %1").arg(errorText());
        break;
    case AppRcServerManager::StageSucceeded:
        // Success of a stage other than Running is not yet a running server, so no "OK" is shown
        // for it.
        if (manager.stage == AppRcServerManager::Running) {
            s.status = RemoteControl::ServerRunning;
            s.statusString = tr("OK");
        }
        break;
    }
    return s;
}

void CppQmlAppRcServer::postState(const QSharedPointer<Guard>& guard, const QWeakPointer<AppRcServerManager>& manager)
{
    const auto m = manager.toStrongRef();
    if (!m)
        return;
    const State state = stateOf(*m);
    // The state is copied into the queued call. Qt drops that call if the receiver is destroyed
    // before it is delivered, so the raw pointer is used only while the object exists.
    guard->reach([&state](CppQmlAppRcServer& self) {
        QMetaObject::invokeMethod(&self, [receiver = &self, state] { receiver->store(state); }, Qt::QueuedConnection);
    });
}

void CppQmlAppRcServer::store(const State& s)
{
    // The comparisons need the old state and the signals need the new one: a handler of
    // enabledChanged that also reads the password already gets the new password.
    const bool enabledChanged_ = s.enabled != m_state.enabled;
    const bool passwordChanged_ = s.password != m_state.password;
    const bool statusChanged_ = s.status != m_state.status;
    const bool statusStringChanged_ = s.statusString != m_state.statusString;
    const bool reachabilityChanged_ = s.reachability != m_state.reachability;
    m_state = s;
    if (enabledChanged_)
        emit enabledChanged();
    if (passwordChanged_)
        emit passwordChanged();
    if (statusChanged_)
        emit statusChanged();
    if (statusStringChanged_)
        emit statusStringChanged();
    if (reachabilityChanged_)
        emit reachabilityChanged();
}
