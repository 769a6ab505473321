/*
 * Builds the watcher for lost downloads when the module is initialized and drops it when the
 * module is shut down. A call from a foreign thread is queued to the module's own thread, so the
 * watcher is created in the thread whose event loop later delivers its queued calls. The telemetry
 * module and the engine are held for the module's lifetime, the core only while a call runs.
 */
#include "appbackendtelemetrymodule.h"

#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "portableversionmanager.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "updates/telemetry/appdownloadslosttelemetry.h"

AppBackendTelemetryModule::AppBackendTelemetryModule(QSharedPointer<AppCore> appCore,
                                                     QSharedPointer<QtAppTelemetryModule> telemetry,
                                                     QSharedPointer<DmCoreModule> dmCore, QObject* parent)
    : QtAbstractModule(parent),
      m_appCore(std::move(appCore)),
      m_telemetry(std::move(telemetry)),
      m_dmCore(std::move(dmCore))
{
}

AppBackendTelemetryModule::~AppBackendTelemetryModule() = default;

void AppBackendTelemetryModule::initialize(bool init)
{
    // Posted by name, so initialize must remain a slot. The caller goes on before the work is
    // done.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    if (init) {
        // The core may be gone by now; the watcher then gets null settings and stays idle.
        const auto appCore = m_appCore.toStrongRef();
        const auto core = appCore ? appCore->coreHelper() : nullptr;
        const auto engine = m_dmCore ? m_dmCore->m_downloadsModule : nullptr;
        const bool portable = core && core->portableVersionManager() && core->portableVersionManager()->isPortable();
        m_downloadsLostTelemetry = QSharedPointer<AppDownloadsLostTelemetry>(trackQObject(new AppDownloadsLostTelemetry(
            m_telemetry.data(), core ? core->qsettingsInSystem() : nullptr, portable,
            engine ? engine->m_infosKeeper : nullptr)));
    } else {
        m_downloadsLostTelemetry.reset();
    }
    setInitializeRunning(false, init);
}
