/*
 * Creates the settings watcher and the sender of the start event, and releases both on shutdown.
 * Without a core helper, or in a process that does not run the engine, initialization still
 * completes but both pointers stay null.
 */
#include "startedapptelemetrymodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "core/appcore.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "updates/telemetry/appsettingstelemetry.h"
#include "updates/telemetry/appstartedoktelemetry.h"

StartedAppTelemetryModule::StartedAppTelemetryModule(QSharedPointer<AppCore> appCore,
                                                     QSharedPointer<QtAppTelemetryModule> telemetry,
                                                     bool replacedPreviousVersion, QObject* parent)
    : QtAbstractModule(parent),
      m_appCore(std::move(appCore)),
      m_telemetry(std::move(telemetry)),
      m_replacedPreviousVersion(replacedPreviousVersion)
{
}

StartedAppTelemetryModule::~StartedAppTelemetryModule() = default;

void StartedAppTelemetryModule::initialize(bool init)
{
    // Paired with the call at the end on every path, including the one that creates nothing.
    setInitializeRunning(true, init);
    const auto core = m_appCore ? m_appCore->coreHelper() : nullptr;
    if (init && core && core->launchMode().runsBackend) {
        m_settingsTelemetry = QSharedPointer<AppSettingsTelemetry>(trackQObject(
            new AppSettingsTelemetry(m_telemetry.data(), core->settingsManager())));
        // Created whether or not a version was replaced; its constructor uses that flag to decide
        // if anything is sent.
        m_startedOkTelemetry = QSharedPointer<AppStartedOkTelemetry>(trackQObject(
            new AppStartedOkTelemetry(m_telemetry.data(), core->launchMode(), m_replacedPreviousVersion)));
    } else if (!init) {
        // Does not ask for the launch mode again, since resetting a null pointer does nothing.
        m_settingsTelemetry.reset();
        m_startedOkTelemetry.reset();
    }
    setInitializeRunning(false, init);
}
