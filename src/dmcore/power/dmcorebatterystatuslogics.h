#pragma once

#include <QObject>
#include <QSharedPointer>

#include "dmcorepreventingswitches.h"

class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsPostFinishedTasksAutoStartPreventer;
class DmCoreAutoShutdownPreventer;
class QtAbstractBatteryInfo;
class QtAppAbstractSettingsManager;

// Holds downloads back while the battery is below the user's minimum, and
// the after-tasks of finished downloads while on battery when the user asks
// so. Engine thread.
class DmCoreBatteryStatusLogics : public QObject
{
    Q_OBJECT
public:
    DmCoreBatteryStatusLogics(QSharedPointer<QtAbstractBatteryInfo> battery,
                              QSharedPointer<DmCoreAutoShutdownPreventer> autoShutdownPreventer,
                              QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
                              QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> postFinishedPreventer,
                              QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent = nullptr);
    ~DmCoreBatteryStatusLogics() override;

    const DmCorePreventingSwitches& switches() const { return m_switches; }

private slots:
    void apply();

private:
    QSharedPointer<QtAbstractBatteryInfo> m_battery;
    QSharedPointer<DmCoreAutoShutdownPreventer> m_autoShutdownPreventer;
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    DmCorePreventingSwitches m_switches;
};
