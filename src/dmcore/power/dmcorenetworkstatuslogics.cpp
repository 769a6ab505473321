/*
 * Maps roaming and one setting to a single answer that drives both switches. The constructor
 * connects refresh to the network status and the settings, then calls it once for the state
 * already present. refresh reads both sources again on each call and stores nothing besides the
 * switch states.
 */
#include "dmcorenetworkstatuslogics.h"

#include "app/qt/qtabstractnetworkstatus.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoreautoshutdownpreventer.h"
#include "dmcoresettingskeys.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

DmCoreNetworkStatusLogics::DmCoreNetworkStatusLogics(
    QSharedPointer<QtAbstractNetworkStatus> networkStatus,
    QSharedPointer<DmCoreAutoShutdownPreventer> autoShutdownPreventer,
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
    QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> postFinishedPreventer,
    QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_networkStatus(std::move(networkStatus)),
      m_autoShutdownPreventer(std::move(autoShutdownPreventer)), m_settings(std::move(settings)),
      m_switches(autoStartPreventer, postFinishedPreventer, AbstractDownloadsUi::AspcNetworkRoaming)
{
    if (m_networkStatus)
        connect(m_networkStatus.data(), &QtAbstractNetworkStatus::changed, this, &DmCoreNetworkStatusLogics::refresh);
    DmCorePreventingSwitches::followSettings(m_settings.data(), this, &DmCoreNetworkStatusLogics::refresh);
    refresh();
}

DmCoreNetworkStatusLogics::~DmCoreNetworkStatusLogics() = default;

void DmCoreNetworkStatusLogics::refresh()
{
    // A missing settings store, or a text that is not a number, counts as roaming not allowed.
    const bool roamingAllowed =
        m_settings && m_settings->value(DmCoreSettingsKeys::name(DmCoreSettings::AllowToUseRoamingNetworks)).toInt() != 0;
    // Without a network status object nothing is held back, whatever the setting says.
    const bool hold = !roamingAllowed && m_networkStatus && m_networkStatus->isRoaming();
    m_switches.preventing->setSwitchedOn(hold);
    m_switches.postFinishedTasksDisabled->setSwitchedOn(hold);
}
