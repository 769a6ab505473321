#pragma once

#include <QObject>
#include <QSharedPointer>
#include "app/qt/qtstringspairvector.h"
#include "trafficusagemode.h"

class QtAppAbstractSettingsManager;

// The four sets of traffic limits and the current mode, all kept in the
// settings store; the current mode's limits are copied into the plain keys
// that the engine applies. The object caches nothing.
class TrafficUsageModesSettings : public QObject
{
    Q_OBJECT
public:
    // An instance that fronts a remote engine only reads, writes and forwards:
    // the engine's own instance has done the start-up steps.
    TrafficUsageModesSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, bool frontsRemoteEngine,
                              QObject* parent = nullptr);

    // High when the stored text names no mode.
    TrafficUsageMode::Mode currentMode() const;
    void setCurrentMode(int mode);
    QString value(TrafficUsageMode::Mode mode, const QString& name) const;

public slots:
    // The per-mode key only; the plain key follows when the mode is applied again.
    void setValue(TrafficUsageMode::Mode m, QString name, QString value);
    void setValues(TrafficUsageMode::Mode m, QtStringsPairVector v);

signals:
    void valuesChanged(TrafficUsageMode::Mode m, QtStringsPairVector v);
    void currentModeChanged();

private slots:
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);
    void onAllSettingsValuesChanged();

private:
    void registerDefaults();
    void limitConnectionsPerServer();
    void clearHighSpeedLimits();
    void restoreModeAfterSnail();
    void copyCurrentModeLimits();

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
};
