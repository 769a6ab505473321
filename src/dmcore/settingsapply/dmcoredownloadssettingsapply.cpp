/*
 * Carries the stored engine settings over to the services that act on them. The constructor
 * applies the whole set once and then connects to the store; later changes arrive either as a list
 * of changed names, which is narrowed to the groups concerned, or as a general signal that applies
 * all groups again. Each group has its own apply method, which reads current values from the store
 * and passes them to its services. A service that was not given is skipped.
 */
#include "settingsapply/dmcoredownloadssettingsapply.h"

#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/networkusagesettings.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadsnetworkusagemanager.h"
#include "inet/qt/download/services/abstractdownloadsonfinishedlogics.h"
#include "inet/qt/download/services/abstractdownloadsonremoteresourcechangedlogics.h"
#include "inet/qt/download/services/abstractdownloadsosautosleepprevent.h"
#include "inet/qt/download/services/abstractdownloadswithmissingfilesmanager.h"
#include "inet/qt/download/services/finisheddownloadsautomaticremover.h"
#include "inet/qt/download/services/finisheddownloadsmotwsetter.h"
#include "inet/qt/download/services/miscdefaultsfornewdownloads.h"
#include "inet/qt/download/services/unacceptablyslowdownloadstracker.h"
#include "qt/network/qtusingallowednetworkmonitor.h"
#include "tuners/downloadprebuildtuner.h"

using S = DmCoreSettings::Setting;

// The key under which applyTorrentModuleOptions looks up its module; if no module answers to it,
// the torrent options are not sent.
const QString DmCoreDownloadsSettingsApply::TorrentModuleUid = QStringLiteral("downloadstorrent");

namespace {

// Network-type bits: 1 allows every network, 6 Ethernet and WLAN only.
constexpr int AllNetworkTypes = 1;
constexpr int EthernetAndWlan = 6;

// One bit a group, so that several can be collected in one int: NetworkUsage | AutoStart is 0x3.
enum Group { NetworkUsage = 0x1, AutoStart = 0x2, Misc = 0x4, Power = 0x8, MiscDefaults = 0x10 };

// Tells, as a bit mask, which apply methods have to run after a change of the setting. A setting
// newly read by an apply method must be added here too, otherwise its change by name is ignored
// until a full apply; 0 means that nothing here depends on it.
int groupsOf(int setting)
{
    switch (setting) {
    case S::MaxDownloadSpeed:
    case S::MaxUploadSpeed:
    case S::MaxConnections:
    case S::MaxConnectionsPerServer:
    case S::TrafficLimitsCompliantMode:
        // Both groups read these values, except that the auto-start settings take no upload speed;
        // a change of MaxUploadSpeed sends them again with nothing new from it.
        return NetworkUsage | AutoStart;
    case S::MaxDownloads:
    case S::MaxURatio:
    case S::MaxAdditionalQueryInfoDownloads:
    case S::MaxAdditionalSmallDownloads:
    case S::MaxAdditionalDownloadsIfTotalSpeedIsTooSlow:
    case S::AllowToUseMobileNetworks:
        // The mobile network option belongs here because applyDownloadsAutoStartSettings also sets
        // the allowed network types.
        return AutoStart;
    case S::PartialDownloadFileSuffix:
    case S::TakeLastModifiedDateFromServer:
    case S::AutoRemoveDownloadsWithMissingFiles:
    case S::AutoRemoveFinishedDownloads:
    case S::AutoRemoveFinishedDownloads_KeepDays:
    case S::AutoRestartFinishedDownloadIfRemoteResourceChanged:
    case S::ExistingFileReaction:
    case S::AutoRetryFailedDownloads:
        return Misc;
    case S::PreventOsAutoSleepIfDownloadsRunning:
    case S::PreventOsAutoSleepIfDownloadsRunning_IgnoreFinished:
    case S::PreventOsAutoSleepIfDownloadsRunning_IgnoreDownloadsWithResumeSupport:
    case S::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled:
        return Power;
    case S::EnableSchedulerForNewDownloads:
    case S::ScheduleForNewDownloads:
        return MiscDefaults;
    default:
        break;
    }
    // These spans rely on the declaration order of the enumeration and include both ends:
    // BtEnableDht lies between DeleteLocalServiceFilesWhenDownloadFinished and BtEnablePex and so
    // gives Misc. LaunchExternalAppOnDownloadCompletion directly follows the first span and falls
    // through to 0.
    if ((setting >= S::DeleteLocalServiceFilesWhenDownloadFinished && setting <= S::BtEnablePex)
        || (setting >= S::DetectUnwantedDownloadErrors && setting <= S::UnacceptablySlowSpeedInterval))
        return Misc;
    return 0;
}

} // namespace

DmCoreDownloadsSettingsApply::DmCoreDownloadsSettingsApply(
    QSharedPointer<QtAppAbstractSettingsManager> settings, QSharedPointer<AbstractNetworkAccessChief> networkAccessChief,
    QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
    QSharedPointer<QtUsingAllowedNetworkMonitor> usingAllowedNetworkMonitor,
    QSharedPointer<AbstractDownloadsWithMissingFilesManager> withMissingFilesManager,
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> alreadyExistsCheckManager,
    QSharedPointer<AbstractDownloadsOsAutoSleepPrevent> osAutoSleepPrevent,
    QSharedPointer<AbstractDownloadsNetworkUsageManager> networkUsageManager,
    QSharedPointer<FinishedDownloadsAutomaticRemover> finishedDownloadsAutomaticRemover,
    QSharedPointer<AbstractDownloadsOnRemoteResourceChangedLogics> onRemoteResourceChangedLogics,
    QSharedPointer<AbstractDownloadsAutoStartPreventer> autoStartPreventer,
    QSharedPointer<AbstractDownloadsOnFinishedLogics> onFinishedLogics,
    QSharedPointer<AbstractDownloadsModulesKeeper> modulesKeeper,
    QSharedPointer<MiscDefaultsForNewDownloads> miscDefaultsForNewDownloads,
    QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder, QSharedPointer<DownloadPreBuildTuner> preBuildTuner,
    QSharedPointer<FinishedDownloadsMotwSetter> motwSetter,
    QSharedPointer<UnacceptablySlowDownloadsTracker> unacceptablySlowDownloadsTracker, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_networkAccessChief(std::move(networkAccessChief)),
      m_downloadsManager(std::move(downloadsManager)),
      m_autoStartManager(std::move(autoStartManager)),
      m_usingAllowedNetworkMonitor(std::move(usingAllowedNetworkMonitor)),
      m_withMissingFilesManager(std::move(withMissingFilesManager)),
      m_alreadyExistsCheckManager(std::move(alreadyExistsCheckManager)),
      m_osAutoSleepPrevent(std::move(osAutoSleepPrevent)),
      m_networkUsageManager(std::move(networkUsageManager)),
      m_finishedDownloadsAutomaticRemover(std::move(finishedDownloadsAutomaticRemover)),
      m_onRemoteResourceChangedLogics(std::move(onRemoteResourceChangedLogics)),
      m_autoStartPreventer(std::move(autoStartPreventer)),
      m_onFinishedLogics(std::move(onFinishedLogics)),
      m_modulesKeeper(std::move(modulesKeeper)),
      m_miscDefaultsForNewDownloads(std::move(miscDefaultsForNewDownloads)),
      m_finalBuilder(std::move(finalBuilder)),
      m_preBuildTuner(std::move(preBuildTuner)),
      m_motwSetter(std::move(motwSetter)),
      m_unacceptablySlowDownloadsTracker(std::move(unacceptablySlowDownloadsTracker))
{
    // The apply methods dereference m_settings unchecked, so without a store nothing is applied
    // and no signal is connected.
    if (!m_settings)
        return;
    applySettings();
    // A valuesChanged signal is narrowed down by name; the other two signals lead to a full apply.
    connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
            &DmCoreDownloadsSettingsApply::onSettingsValuesChanged);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
            &DmCoreDownloadsSettingsApply::applySettings);
    connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
            &DmCoreDownloadsSettingsApply::applySettings);
}

DmCoreDownloadsSettingsApply::~DmCoreDownloadsSettingsApply() = default;

void DmCoreDownloadsSettingsApply::applySettings()
{
    applyNetworkUsageSettings();
    applyDownloadsAutoStartSettings();
    applyMiscSettings();
    applyPowerManagementSettings();
    applyMiscDefaultsForNewDownloads();
}

void DmCoreDownloadsSettingsApply::onSettingsValuesChanged(QtStringsPairVector v, QString)
{
    // The groups are collected over the whole batch first, so each apply method is called at most
    // once: MaxDownloadSpeed (0x3) together with ExistingFileReaction (0x4) gives 0x7 and three
    // calls.
    int groups = 0;
    for (const auto& pair : std::as_const(v)) {
        // Only the name of the pair is used. The values are read from the store later, so it must
        // already hold them when the signal arrives. Names that are not plain settings, for
        // example those with a mode prefix, give -1 and are passed over.
        const int setting = DmCoreSettingsKeys::setting(pair.first);
        if (setting >= 0)
            groups |= groupsOf(setting);
    }
    if (groups & NetworkUsage)
        applyNetworkUsageSettings();
    if (groups & AutoStart)
        applyDownloadsAutoStartSettings();
    if (groups & Misc)
        applyMiscSettings();
    if (groups & Power)
        applyPowerManagementSettings();
    if (groups & MiscDefaults)
        applyMiscDefaultsForNewDownloads();
}

void DmCoreDownloadsSettingsApply::applyNetworkUsageSettings()
{
    const auto& s = *m_settings;
    NetworkUsageSettings usage;
    usage.maxConnections = DmCoreSettingsValues::intValue(s, S::MaxConnections);
    usage.maxConnectionsPerServer = DmCoreSettingsValues::intValue(s, S::MaxConnectionsPerServer);
    usage.maxDownloadSpeed = DmCoreSettingsValues::speedValue(s, S::MaxDownloadSpeed);
    usage.maxUploadSpeed = DmCoreSettingsValues::speedValue(s, S::MaxUploadSpeed);
    usage.trafficLimitsCompliantMode = DmCoreSettingsValues::boolValue(s, S::TrafficLimitsCompliantMode);
    // The access chief gets the real connection limits. The same object is changed afterwards for
    // the network usage manager, so this call has to come first; the other way round the chief
    // would receive 0 for both.
    if (m_networkAccessChief)
        m_networkAccessChief->setNetworkUsageSettings(usage);
    // The downloads share the connections among themselves.
    usage.maxConnections = 0;
    usage.maxConnectionsPerServer = 0;
    if (m_networkUsageManager)
        m_networkUsageManager->setNetworkUsageSettings(usage);
}

void DmCoreDownloadsSettingsApply::applyDownloadsAutoStartSettings()
{
    const auto& s = *m_settings;
    if (m_usingAllowedNetworkMonitor) {
        m_usingAllowedNetworkMonitor->setAllowedNetworkTypes(
            DmCoreSettingsValues::boolValue(s, S::AllowToUseMobileNetworks) ? AllNetworkTypes : EthernetAndWlan);
    }
    AbstractDownloadsAutoStartManager::Settings autoStart;
    autoStart.maxDownloads = DmCoreSettingsValues::intValue(s, S::MaxDownloads);
    autoStart.maxAdditionalQueryInfoDownloads = DmCoreSettingsValues::intValue(s, S::MaxAdditionalQueryInfoDownloads);
    autoStart.maxAdditionalSmallDownloads = DmCoreSettingsValues::intValue(s, S::MaxAdditionalSmallDownloads);
    autoStart.maxAdditionalDownloadsIfTotalSpeedIsTooSlow =
        DmCoreSettingsValues::intValue(s, S::MaxAdditionalDownloadsIfTotalSpeedIsTooSlow);
    // Needs ratioValue: intValue would read a text such as 1.5 as 0, because toInt rejects
    // fractions.
    autoStart.maxURatio = DmCoreSettingsValues::ratioValue(s, S::MaxURatio);
    // Unlike the network usage manager, the auto-start manager is given the real connection
    // limits.
    autoStart.maxConnections = DmCoreSettingsValues::intValue(s, S::MaxConnections);
    autoStart.maxConnectionsPerServer = DmCoreSettingsValues::intValue(s, S::MaxConnectionsPerServer);
    autoStart.trafficLimitsCompliantMode = DmCoreSettingsValues::boolValue(s, S::TrafficLimitsCompliantMode);
    autoStart.maxDownloadSpeed = DmCoreSettingsValues::speedValue(s, S::MaxDownloadSpeed);
    if (m_autoStartManager)
        m_autoStartManager->setSettings(autoStart);
}

// Passes on the settings of the Misc group. A change of one setting sends the others again too, so
// setters are also called with unchanged values; only applyDownloadSettings compares before
// sending.
void DmCoreDownloadsSettingsApply::applyMiscSettings()
{
    const auto& s = *m_settings;
    applyDownloadSettings();

    // One setting steers two services, the missing-files manager and the check for existing
    // downloads; reading it once gives both the same value.
    const bool removeWithMissingFiles = DmCoreSettingsValues::boolValue(s, S::AutoRemoveDownloadsWithMissingFiles);
    if (m_withMissingFilesManager)
        m_withMissingFilesManager->setEnabled(removeWithMissingFiles);
    if (m_alreadyExistsCheckManager)
        m_alreadyExistsCheckManager->setIgnoreDownloadsWithMissingFiles(removeWithMissingFiles);

    if (m_finishedDownloadsAutomaticRemover) {
        const bool removeFinished = DmCoreSettingsValues::boolValue(s, S::AutoRemoveFinishedDownloads);
        if (removeFinished) {
            const int keepDays = DmCoreSettingsValues::intValue(s, S::AutoRemoveFinishedDownloads_KeepDays);
            // 0 days, which is also what unreadable text gives, selects mode 0 and leaves the
            // earlier day count alone; 30 sets the count to 30 and selects mode 1.
            if (keepDays != 0) {
                m_finishedDownloadsAutomaticRemover->setKeepDays(keepDays);
                m_finishedDownloadsAutomaticRemover->setMode(1);
            } else {
                m_finishedDownloadsAutomaticRemover->setMode(0);
            }
        }
        // Comes after mode and days, so that the remover is not switched on with the earlier ones.
        // When removal is off, both stay as they were and are read again once it is turned on.
        m_finishedDownloadsAutomaticRemover->setEnabled(removeFinished);
    }
    if (m_onRemoteResourceChangedLogics) {
        m_onRemoteResourceChangedLogics->setEnabled(
            DmCoreSettingsValues::boolValue(s, S::AutoRestartFinishedDownloadIfRemoteResourceChanged));
    }
    if (m_autoStartPreventer && !DmCoreSettingsValues::boolValue(s, S::AutoRetryFailedDownloads))
        m_autoStartPreventer->setDisableAutoRetry(true);
    if (m_onFinishedLogics) {
        m_onFinishedLogics->setDeleteLocalServiceFiles(
            DmCoreSettingsValues::boolValue(s, S::DeleteLocalServiceFilesWhenDownloadFinished));
    }
    applyTorrentModuleOptions();
    if (m_finalBuilder)
        m_finalBuilder->setDetectUnwantedBehavior(DmCoreSettingsValues::boolValue(s, S::DetectUnwantedDownloadErrors));
    if (m_preBuildTuner)
        m_preBuildTuner->setUseSystemDefaultUserAgent(DmCoreSettingsValues::boolValue(s, S::UseSystemDefaultUserAgent));
    if (m_motwSetter)
        m_motwSetter->setEnabled(DmCoreSettingsValues::boolValue(s, S::SetMarkOfTheWeb));
    applyUnacceptablySlowSettings();
}

// The pack hands its settings to every download: sent only when they differ.
void DmCoreDownloadsSettingsApply::applyDownloadSettings()
{
    const auto pack = m_downloadsManager ? m_downloadsManager->pack() : QSharedPointer<AbstractDownloadsPack>();
    if (!pack)
        return;
    const auto& s = *m_settings;
    // Starts from the pack's present settings, so fields that are not set below keep their values.
    // The copy in before is what the result is compared with.
    AbstractDownloadSettings downloadSettings = pack->settings();
    const AbstractDownloadSettings before = downloadSettings;
    downloadSettings.partialDownloadFileSuffix = DmCoreSettingsValues::text(s, S::PartialDownloadFileSuffix);
    downloadSettings.takeLastModifiedDateFromServer =
        DmCoreSettingsValues::boolValue(s, S::TakeLastModifiedDateFromServer);
    downloadSettings.existingFileReaction = DmCoreSettingsValues::intValue(s, S::ExistingFileReaction);
    // Uses the equality operator of the settings type; with unchanged values, as after a change of
    // another Misc setting, setSettings is not called.
    if (!(downloadSettings == before))
        pack->setSettings(downloadSettings);
}

void DmCoreDownloadsSettingsApply::applyTorrentModuleOptions()
{
    const auto module = m_modulesKeeper ? m_modulesKeeper->module(TorrentModuleUid) : nullptr;
    if (!module)
        return;
    const auto& s = *m_settings;
    // When the option is off an empty list is sent, rather than no call being made, so the module
    // is told that no trackers are wanted. The stored text is untouched and used again once the
    // option is on.
    const QStringList trackers = DmCoreSettingsValues::boolValue(s, S::BtEnableTrackerList)
                                     ? DmCoreSettingsValues::toTrackerList(DmCoreSettingsValues::text(s, S::BtTrackerList))
                                     : QStringList();
    // Read as unsigned, not through intValue; empty, negative or non-numeric text gives port 0.
    module->setCustomOption(QStringLiteral("btSessionPort"), DmCoreSettingsValues::text(s, S::BtSessionPort).toUInt());
    module->setCustomOption(QStringLiteral("btTrackerList"), trackers);
    module->setCustomOption(QStringLiteral("btEncryptionPolicy"), DmCoreSettingsValues::intValue(s, S::BtEncryptionPolicy));
    module->setCustomOption(QStringLiteral("btEnableDht"), DmCoreSettingsValues::boolValue(s, S::BtEnableDht));
    module->setCustomOption(QStringLiteral("btEnableUtp"), DmCoreSettingsValues::boolValue(s, S::BtEnableUtp));
    module->setCustomOption(QStringLiteral("btEnableLsd"), DmCoreSettingsValues::boolValue(s, S::BtEnableLsd));
    module->setCustomOption(QStringLiteral("btEnablePortForwarding"),
                            DmCoreSettingsValues::boolValue(s, S::BtEnablePortForwarding));
    module->setCustomOption(QStringLiteral("btEnablePex"), DmCoreSettingsValues::boolValue(s, S::BtEnablePex));
}

// A negative speed or an empty period keeps the tracker's earlier settings.
void DmCoreDownloadsSettingsApply::applyUnacceptablySlowSettings()
{
    if (!m_unacceptablySlowDownloadsTracker)
        return;
    const auto& s = *m_settings;
    UnacceptablySlowDownloadsTracker::Settings slow;
    slow.enabled = DmCoreSettingsValues::boolValue(s, S::DetectUnacceptablySlowDownloads);
    slow.speed = DmCoreSettingsValues::speedValue(s, S::UnacceptablySlowSpeed);
    slow.interval = DmCoreSettingsValues::intValue(s, S::UnacceptablySlowSpeedInterval);
    // The three values are accepted or dropped together, the enabled flag included. Speed 0 with
    // interval 30 is passed on; speed -1, or interval 0, is not. Unreadable speed text reads as 0
    // and passes, while an unreadable interval reads as 0 and blocks the call.
    if (slow.speed >= 0 && slow.interval > 0)
        m_unacceptablySlowDownloadsTracker->applySettings(slow);
}

void DmCoreDownloadsSettingsApply::applyPowerManagementSettings()
{
    if (!m_osAutoSleepPrevent)
        return;
    const auto& s = *m_settings;
    const bool on = DmCoreSettingsValues::boolValue(s, S::PreventOsAutoSleepIfDownloadsRunning);
    // The details are sent only while the feature is on, and before it is enabled, so that it does
    // not start with older ones. A detail changed while it is off is picked up here at the next
    // turning on, because the values are read from the store then.
    if (on) {
        m_osAutoSleepPrevent->setIgnoreFinished(
            DmCoreSettingsValues::boolValue(s, S::PreventOsAutoSleepIfDownloadsRunning_IgnoreFinished));
        m_osAutoSleepPrevent->setIgnoreDownloadsWithResumeSupport(DmCoreSettingsValues::boolValue(
            s, S::PreventOsAutoSleepIfDownloadsRunning_IgnoreDownloadsWithResumeSupport));
        m_osAutoSleepPrevent->setIncludingScheduled(
            DmCoreSettingsValues::boolValue(s, S::PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled));
    }
    m_osAutoSleepPrevent->setEnabled(on);
}

void DmCoreDownloadsSettingsApply::applyMiscDefaultsForNewDownloads()
{
    if (!m_miscDefaultsForNewDownloads)
        return;
    const auto& s = *m_settings;
    const bool on = DmCoreSettingsValues::boolValue(s, S::EnableSchedulerForNewDownloads);
    // The schedule is set before the scheduler is enabled. Text that is not three parts separated
    // by colons gives the empty schedule, and that is set as well; while the option is off, no
    // schedule is sent.
    if (on) {
        m_miscDefaultsForNewDownloads->setSchedule(
            DmCoreSettingsValues::toSchedule(DmCoreSettingsValues::text(s, S::ScheduleForNewDownloads)));
    }
    m_miscDefaultsForNewDownloads->setSchedulerEnabled(on);
}
