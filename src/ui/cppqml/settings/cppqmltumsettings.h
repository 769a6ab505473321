#pragma once

#include "settings/dmcoresettings.h"
#include "settings/trafficusagemode.h"

#include <QObject>
#include <QSharedPointer>

class TrafficUsageModesSettings;

// App.settings.tum: the engine's per-traffic-mode limits and the current mode.
class CppQmlTumSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TrafficUsageMode::Mode currentMode READ currentMode WRITE setCurrentMode NOTIFY currentModeChanged)
public:
    CppQmlTumSettings(QSharedPointer<TrafficUsageModesSettings> tum, QObject* parent = nullptr);
    // Its types for QML, which the shell's files import; before any engine loads them.
    static void registerQmlTypes();

    TrafficUsageMode::Mode currentMode() const;
    void setCurrentMode(TrafficUsageMode::Mode mode);

    Q_INVOKABLE QString value(TrafficUsageMode::Mode m, DmCoreSettings::Setting s) const;
    Q_INVOKABLE void setValue(TrafficUsageMode::Mode m, DmCoreSettings::Setting s, const QString& value);

signals:
    void currentModeChanged();

private:
    const QSharedPointer<TrafficUsageModesSettings> m_tum;
};
