/*
 * Translates the battery state and two settings into two switches and one option of the shutdown
 * preventer. The constructor connects apply to battery and settings changes and then runs it once.
 * apply recomputes its results from these sources and keeps none of them itself, so a repeated run
 * with the same inputs sets the same values.
 */
#include "dmcorebatterystatuslogics.h"

#include "app/qt/qtabstractbatteryinfo.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoreautoshutdownpreventer.h"
#include "dmcoresettingskeys.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

DmCoreBatteryStatusLogics::DmCoreBatteryStatusLogics(
    QSharedPointer<QtAbstractBatteryInfo> battery, QSharedPointer<DmCoreAutoShutdownPreventer> autoShutdownPreventer,
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
    QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> postFinishedPreventer,
    QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_battery(std::move(battery)), m_autoShutdownPreventer(std::move(autoShutdownPreventer)),
      m_settings(std::move(settings)),
      m_switches(autoStartPreventer, postFinishedPreventer, AbstractDownloadsUi::AspcLowBattery)
{
    if (m_battery)
        connect(m_battery.data(), &QtAbstractBatteryInfo::changed, this, &DmCoreBatteryStatusLogics::apply);
    DmCorePreventingSwitches::followSettings(m_settings.data(), this, &DmCoreBatteryStatusLogics::apply);
    apply();
}

DmCoreBatteryStatusLogics::~DmCoreBatteryStatusLogics() = default;

void DmCoreBatteryStatusLogics::apply()
{
    const auto setting = [this](DmCoreSettings::Setting key) {
        return m_settings ? m_settings->value(DmCoreSettingsKeys::name(key)).toInt() : 0;
    };
    // A battery that is charging, or a machine on the AC line, does not count as running on
    // battery.
    const bool onBattery = m_battery && m_battery->hasBattery() && !m_battery->isACLineActive()
                           && !m_battery->isCharging();
    const bool postFinishedTasksDisabled = onBattery && setting(DmCoreSettings::DisablePostFinishedTasksOnBattery) != 0;
    // Being 0 off battery also guards the level read below: a minimum of 1 or more implies
    // onBattery and so a non-null m_battery.
    const int minimumLevel = onBattery ? setting(DmCoreSettings::BatteryMinimumPowerLevelToRunDownloads) : 0;

    if (m_autoShutdownPreventer)
        m_autoShutdownPreventer->setIgnoreFinishedDownloads(postFinishedTasksDisabled);
    m_switches.postFinishedTasksDisabled->setSwitchedOn(postFinishedTasksDisabled);
    // Compared in single precision, as the battery reports it.
    const bool low = minimumLevel >= 1 && float(minimumLevel) / 100.0f > m_battery->level();
    // With a minimum of 20 the limit is 0.2: a level of 0.15 holds downloads back, a level equal
    // to the limit does not.
    m_switches.preventing->setSwitchedOn(low);
}
