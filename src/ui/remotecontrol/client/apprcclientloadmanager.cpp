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
    if (const auto backend = m_backendClientModule.toStrongRef())
        connect(backend.data(), &AppRemoteBackendClientModule::readyStateChanged, this,
                &AppRcClientLoadManager::update, Qt::DirectConnection);
    if (const auto manager = m_clientManager.toStrongRef()) {
        connect(manager.data(), &QtRunningObject::running, this, &AppRcClientLoadManager::update,
                Qt::DirectConnection);
        connect(manager.data(), &AppRcClientManager::changed, this, &AppRcClientLoadManager::update,
                Qt::DirectConnection);
        connect(manager.data(), &AppRcClientManager::unauthorized, this,
                &AppAbstractUiFrontendAsyncLoadManager::unauthorized);
    }
    update();
}

QString AppRcClientLoadManager::error() const
{
    if (!m_state.error.isError())
        return {};
    return AppAbstractErrorToString().toString(m_state.error, false);
}

void AppRcClientLoadManager::update()
{
    LoadState state;
    const auto backend = m_backendClientModule.toStrongRef();
    const auto manager = m_clientManager.toStrongRef();
    if (!backend || !manager)
        return;
    state.ready = backend->isReady();
    state.remoteName = manager->serverName();
    if (!state.ready) {
        const int stage = manager->stage();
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
    QMetaObject::invokeMethod(this, [this, state] { applyState(state); }, Qt::AutoConnection);
}

void AppRcClientLoadManager::applyState(const LoadState& state)
{
    const bool readyChanged = state.ready != m_state.ready;
    const bool loadingChanged = state.loading != m_state.loading;
    const bool statusChanged = state.status != m_state.status;
    const bool errorChanged = state.error.code != m_state.error.code
                              || (state.error.code != 0 && state.error.category != m_state.error.category);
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
