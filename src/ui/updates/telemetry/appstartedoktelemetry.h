#pragma once

#include <QObject>

struct AppLaunchMode;
class QtAppTelemetryModule;

// Says once, on construction, that the first run after the previous major
// version was replaced got through its start; which halves this process runs.
class AppStartedOkTelemetry : public QObject
{
    Q_OBJECT
public:
    AppStartedOkTelemetry(QtAppTelemetryModule* telemetry, const AppLaunchMode& launchMode, bool send,
                          QObject* parent = nullptr);
};
