#include "appremoteuifrontendsimpleasyncloadmanager.h"

#include "appremotebackendclientmodule.h"

AppRemoteUiFrontendSimpleAsyncLoadManager::AppRemoteUiFrontendSimpleAsyncLoadManager(
    QSharedPointer<AppRemoteBackendClientModule> module, QObject* parent)
    : AppAbstractUiFrontendAsyncLoadManager(parent), m_module(std::move(module))
{
    connect(m_module.data(), &AppRemoteBackendClientModule::readyStateChanged, this,
            &AppAbstractUiFrontendAsyncLoadManager::readyChanged);
    connect(this, &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
            &AppAbstractUiFrontendAsyncLoadManager::loadingChanged);
}

bool AppRemoteUiFrontendSimpleAsyncLoadManager::ready() const
{
    return m_module->isReady();
}
