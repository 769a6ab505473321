/*
 * Numbers the engine's settings and publishes their names through Qt's meta-object system, so that
 * other code can convert between value and stored name at run time. Values run without gaps from 0
 * up to LastSettingValuePlus1, which is itself no setting but the exclusive upper bound.
 */
#pragma once

#include <QObject>

// The engine's settings keys. A key is stored under the name of the first
// enumerator with its value, so the declaration order is part of the stored
// format: never reorder, only append before LastSettingValuePlus1.
namespace DmCoreSettings {
Q_NAMESPACE

enum Setting
{
    DefaultDownloadPath = 0,
    FixedDownloadPath,
    DownloadPathDependsOnFileType,
    DownloadPathDependsOnSourceUrl,
    // Shares the value 4 with MaxDownloadSpeed and comes first, so 4 is stored as
    // TumSettingsFirstValue; swapping the two lines would change the stored name.
    TumSettingsFirstValue,
    MaxDownloadSpeed = TumSettingsFirstValue,
    MaxUploadSpeed,
    MaxConnections,
    MaxConnectionsPerServer,
    MaxDownloads,
    MaxURatio,
    // Here the alias follows the setting, so 9 is stored as MaxURatio, and counting goes on with
    // 10 after it.
    TumSettingsLastValue = MaxURatio,
    MaxAdditionalQueryInfoDownloads,
    MaxAdditionalSmallDownloads,
    MaxAdditionalDownloadsIfTotalSpeedIsTooSlow,
    TrafficLimitsCompliantMode,
    PartialDownloadFileSuffix,
    CurrentTrafficUsageMode,
    RestoreCurrentTrafficUsageModeAtStartup,
    AllowToUseMobileNetworks,
    AllowToUseRoamingNetworks,
    TakeLastModifiedDateFromServer,
    AutoRemoveDownloadsWithMissingFiles,
    PreventOsAutoSleepIfDownloadsRunning,
    PreventOsAutoSleepIfDownloadsRunning_IgnoreFinished,
    PreventOsAutoSleepIfDownloadsRunning_IgnoreDownloadsWithResumeSupport,
    PreventOsAutoSleepIfDownloadsRunning_IncludingScheduled,
    AutoRemoveFinishedDownloads,
    AutoRemoveFinishedDownloads_KeepDays,
    AntivirusUid,
    AntivirusPath,
    AntivirusArgs,
    AutoLaunchAntivirusForFinishedDownloads,
    AutoRestartFinishedDownloadIfRemoteResourceChanged,
    ExistingFileReaction,
    AutoRetryFailedDownloads,
    DisablePostFinishedTasksOnBattery,
    DisablePostFinishedTasks,
    BatteryMinimumPowerLevelToRunDownloads,
    // The settings applier tests for the span from here to BtEnablePex, and from
    // DetectUnwantedDownloadErrors to UnacceptablySlowSpeedInterval, so an entry put inside either
    // would join that group.
    DeleteLocalServiceFilesWhenDownloadFinished,
    BtSessionPort,
    BtEnableTrackerList,
    BtTrackerList,
    BtEncryptionPolicy,
    BtEnableDht,
    BtEnableUtp,
    BtEnableLsd,
    BtEnablePortForwarding,
    BtEnablePex,
    LaunchExternalAppOnDownloadCompletion,
    LaunchExternalAppOnDownloadCompletion_AppPath,
    LaunchExternalAppOnDownloadCompletion_AppArgsTemplate,
    EnableSchedulerForNewDownloads,
    ScheduleForNewDownloads,
    DetectUnwantedDownloadErrors,
    UseSystemDefaultUserAgent,
    SetMarkOfTheWeb,
    DetectUnacceptablySlowDownloads,
    UnacceptablySlowSpeed,
    UnacceptablySlowSpeedInterval,
    LastSettingValuePlus1
};
Q_ENUM_NS(Setting)

} // namespace DmCoreSettings
