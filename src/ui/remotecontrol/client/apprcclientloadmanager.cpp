/*
 * Condenses the backend module and the client manager into one LoadState for the loading view.
 * Their change signals run postState directly in the emitting thread; it reads both objects,
 * builds a snapshot and passes a copy through the guard to applyState, which stores it and emits a
 * signal for each part that differs. The getters answer from the stored snapshot, while user
 * actions go the other way, to the client manager or out as a signal.
 */
#include "apprcclientloadmanager.h"

#include "appabstracterrortostring.h"
#include "apprcclientmanager.h"
#include "appremotebackendclientmodule.h"

#include <QCoreApplication>

AppRcClientLoadManager::AppRcClientLoadManager(QWeakPointer<AppRemoteBackendClientModule> backendClientModule,
                                               QWeakPointer<AppRcClientManager> clientManager, QObject* parent)
    : AppAbstractUiFrontendAsyncLoadManager(parent), m_backendClientModule(std::move(backendClientModule)),
      m_clientManager(std::move(clientManager))
{
    qRegisterMetaType<AppRcClientLoadManager::LoadState>("AppRcClientLoadManager::LoadState");
    // Direct: the objects are read in their own threads, which may be inside
    // a handler while this object goes in its own; the guard makes that wait.
    const auto update = [guard = m_guard, backend = m_backendClientModule, manager = m_clientManager] {
        postState(guard, backend, manager);
    };
    // The emitting object is also the context of these connections, so Qt does not drop them when
    // this object dies. They are kept in m_directConnections for the destructor to cut.
    if (const auto backend = m_backendClientModule.toStrongRef())
        m_directConnections << connect(backend.data(), &AppRemoteBackendClientModule::readyStateChanged,
                                       backend.data(), update, Qt::DirectConnection);
    if (const auto manager = m_clientManager.toStrongRef()) {
        m_directConnections << connect(manager.data(), &QtRunningObject::running, manager.data(), update,
                                       Qt::DirectConnection);
        m_directConnections << connect(manager.data(), &AppRcClientManager::changed, manager.data(), update,
                                       Qt::DirectConnection);
        connect(manager.data(), &AppRcClientManager::unauthorized, this,
                &AppAbstractUiFrontendAsyncLoadManager::unauthorized);
    }
    // Takes the first snapshot now, as no signal may come if both objects are already settled.
    update();
}

AppRcClientLoadManager::~AppRcClientLoadManager()
{
    // Unset before disconnecting: disconnect does not stop an update already running in another
    // thread, and only the guard keeps that one from reaching this object.
    m_guard->unset();
    for (const QMetaObject::Connection& connection : std::as_const(m_directConnections))
        disconnect(connection);
}

QString AppRcClientLoadManager::error() const
{
    if (!m_state.error.isError())
        return {};
    return AppAbstractErrorToString().toString(m_state.error, false);
}

void AppRcClientLoadManager::postState(const QSharedPointer<Guard>& guard,
                                       const QWeakPointer<AppRemoteBackendClientModule>& backendClientModule,
                                       const QWeakPointer<AppRcClientManager>& clientManager)
{
    LoadState state;
    const auto backend = backendClientModule.toStrongRef();
    const auto manager = clientManager.toStrongRef();
    // With either object gone nothing is posted, and the last state stays on view.
    if (!backend || !manager)
        return;
    state.ready = backend->isReady();
    state.remoteName = manager->serverName();
    if (!state.ready) {
        const int stage = manager->stage();
        // The manager stops running once it is Connected, though the data is still to come. So
        // Connected with isRunning() false and the backend not ready still gives loading true and
        // the "Getting data" text.
        state.loading = manager->isRunning() || stage == AppRcClientManager::Connected;
        const char* text = stage == AppRcClientManager::Connected ? QT_TRANSLATE_NOOP("AppRcClientLoadManager",
                                                                                    "Getting data from remote %1 (%2)...")
                                                                  : QT_TRANSLATE_NOOP("AppRcClientLoadManager",
                                                                                    "Connecting to remote %1 (%2)...");
        state.status = QCoreApplication::translate("AppRcClientLoadManager", text)
                           .arg(QStringLiteral("VLT"), state.remoteName);
        if (manager->stageResult() == AppRcClientManager::StageFailed) {
            state.status = QCoreApplication::translate("AppRcClientLoadManager", "Failed.");
            state.error = manager->lastError();
        }
    }
    // The state is captured by copy, since the local one is gone when a queued call runs. In the
    // receiver's own thread the call is made at once.
    guard->reach([&state](AppRcClientLoadManager& self) {
        QMetaObject::invokeMethod(&self, [receiver = &self, state] { receiver->applyState(state); },
                                  Qt::AutoConnection);
    });
}

void AppRcClientLoadManager::applyState(const LoadState& state)
{
    const bool readyChanged = state.ready != m_state.ready;
    const bool loadingChanged = state.loading != m_state.loading;
    const bool statusChanged = state.status != m_state.status;
    // Two errors with code 0 are equal whatever their category; for other codes both count, so 1
    // in category A to 1 in category B emits errorChanged.
    const bool errorChanged = state.error.code != m_state.error.code
                              || (state.error.code != 0 && state.error.category != m_state.error.category);
    // Stored before any signal, so a slot that reads several getters sees one consistent state.
    m_state = state;
    if (readyChanged)
        emit this->readyChanged();
    if (loadingChanged)
        emit this->loadingChanged();
    if (statusChanged)
        emit this->statusChanged();
    if (errorChanged)
        emit this->errorChanged();
}

void AppRcClientLoadManager::retryLoad()
{
    // Reconnects to the name in the last snapshot; a retry during loading is dropped.
    if (m_state.loading)
        return;
    if (const auto manager = m_clientManager.toStrongRef())
        manager->connectToServer(m_state.remoteName);
}

void AppRcClientLoadManager::cancelLoad()
{
    emit cancelLoadRequested();
}

void AppRcClientLoadManager::authorize(QString password, bool savePassword)
{
    if (const auto manager = m_clientManager.toStrongRef())
        manager->authorize(password, savePassword);
}
