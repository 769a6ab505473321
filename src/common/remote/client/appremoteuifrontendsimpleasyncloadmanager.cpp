/*
 * Translates the client module's ready state into the signals and status text of a user interface.
 * A change in the module raises readyChanged, which in turn raises loadingChanged and runs
 * onReadyChanged. Readiness is read from the module on each call; the two flags only detect a
 * change and remember whether the engine was ever reached.
 */
#include "appremoteuifrontendsimpleasyncloadmanager.h"

#include "appremotebackendclientmodule.h"
#include "qtapplogstream.h"

AppRemoteUiFrontendSimpleAsyncLoadManager::AppRemoteUiFrontendSimpleAsyncLoadManager(
    QSharedPointer<AppRemoteBackendClientModule> module, QObject* parent)
    : AppAbstractUiFrontendAsyncLoadManager(parent), m_module(std::move(module))
{
    connect(m_module.data(), &AppRemoteBackendClientModule::readyStateChanged, this,
            &AppAbstractUiFrontendAsyncLoadManager::readyChanged);
    connect(this, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
            &AppAbstractUiFrontendAsyncLoadManager::loadingChanged);
    connect(this, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
            &AppRemoteUiFrontendSimpleAsyncLoadManager::onReadyChanged);
    // A module that is ready already counts as reached, so its first loss gives a status text.
    m_lastReady = m_wasReady = m_module->isReady();
}

void AppRemoteUiFrontendSimpleAsyncLoadManager::onReadyChanged()
{
    const bool ready = m_module->isReady();
    if (ready == m_lastReady)
        return;
    m_lastReady = ready;
    m_wasReady = m_wasReady || ready;
    OMX_LOG_DEFAULT << "[AppRemoteUiFrontendSimpleAsyncLoadManager]: "
                    << (ready ? "connected to the engine" : "the engine's connection is lost");
    emit statusChanged();
}

QString AppRemoteUiFrontendSimpleAsyncLoadManager::status() const
{
    // Before the first connect the text stays empty, since nothing was lost yet.
    if (!m_wasReady || m_module->isReady())
        return {};
    return tr("Not connected to the download engine: it is not running. The downloads show again once it runs.");
}

bool AppRemoteUiFrontendSimpleAsyncLoadManager::ready() const
{
    return m_module->isReady();
}
