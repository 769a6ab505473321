#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppCore;
class AppSettingsTelemetry;
class AppStartedOkTelemetry;
class QtAppTelemetryModule;

// The last module of the chain: the settings events and the started-ok event,
// only where this process runs the engine.
class StartedAppTelemetryModule : public QtAbstractModule
{
    Q_OBJECT
public:
    StartedAppTelemetryModule(QSharedPointer<AppCore> appCore, QSharedPointer<QtAppTelemetryModule> telemetry,
                              bool replacedPreviousVersion, QObject* parent = nullptr);
    ~StartedAppTelemetryModule() override;

    QSharedPointer<AppSettingsTelemetry> m_settingsTelemetry;
    QSharedPointer<AppStartedOkTelemetry> m_startedOkTelemetry;

public slots:
    void initialize(bool init) override;

private:
    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<QtAppTelemetryModule> m_telemetry;
    bool m_replacedPreviousVersion;
};
