#include "appremotebackendservercoremodule.h"

#include <QMetaObject>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "qtapplogstream.h"

AppRemoteBackendServerCoreModule::AppRemoteBackendServerCoreModule(AppRemoteBackendPartsSources sources,
                                                                   QObject* parent)
    : QtAbstractModule(parent), m_sources(std::move(sources))
{
}

AppRemoteBackendServerCoreModule::~AppRemoteBackendServerCoreModule() = default;

void AppRemoteBackendServerCoreModule::initialize(bool init)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppRemoteBackendServerCoreModule]: initialize(" << (init ? 1 : 0) << ") started";
    if (init) {
        processorsManager = makeTrackedQObject<AppRemoteBackendLxIpcProcessorsManager>(m_sources);
        connect(processorsManager.data(), &AppRemoteBackendLxIpcProcessorsManager::serverShutdownRequested, this,
                &AppRemoteBackendServerCoreModule::serverShutdownRequested);
    } else {
        processorsManager.reset();
        // The engine's and the backend's objects live in their own threads and
        // go with their modules' release, which follows this one: no reference
        // may outlive it here, to be dropped later from the main thread.
        m_sources = AppRemoteBackendPartsSources();
    }
    OMX_LOG_DEFAULT << "[AppRemoteBackendServerCoreModule]: initialize(" << (init ? 1 : 0) << ") finished";
    setInitializeRunning(false, init);
}
