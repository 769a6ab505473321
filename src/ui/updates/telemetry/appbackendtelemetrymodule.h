#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppCore;
class AppDownloadsLostTelemetry;
class DmCoreModule;
class QtAppTelemetryModule;

// "AppBackendTelemetryModule": the engine's telemetry, in the engine's thread.
class AppBackendTelemetryModule : public QtAbstractModule
{
    Q_OBJECT
public:
    AppBackendTelemetryModule(QSharedPointer<AppCore> appCore, QSharedPointer<QtAppTelemetryModule> telemetry,
                              QSharedPointer<DmCoreModule> dmCore, QObject* parent = nullptr);
    ~AppBackendTelemetryModule() override;

    QSharedPointer<AppDownloadsLostTelemetry> m_downloadsLostTelemetry;

public slots:
    void initialize(bool init) override;

private:
    // Weak: this module goes in the Network thread, and the core's last
    // reference must drop in the main thread, where its timers live.
    QWeakPointer<AppCore> m_appCore;
    QSharedPointer<QtAppTelemetryModule> m_telemetry;
    QSharedPointer<DmCoreModule> m_dmCore;
};
