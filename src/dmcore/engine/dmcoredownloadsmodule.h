/*
 * Declares the module through which the rest of the program reaches the download engine. What the
 * engine needs from outside comes in by the constructor and stays private, and what it makes is
 * public as shared pointers. The setters prepare the next start or stop, initialize() carries it
 * out through the private methods, and the private slots end a stop that has to wait. The public
 * slots are for an engine already started. Apart from the reads by other modules, the state is
 * meant for the module's own thread, which is why the flags are plain members without a lock.
 */
#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QSize>
#include <QUrl>
#include <QWeakPointer>
#include <atomic>
#include <chrono>
#include <functional>

#include "app/qt/qtabstractmodule.h"

// Declared only, so that a file including this header does not pull in the whole engine. A file
// that uses an object includes its header itself, as the module's source does for the manager, the
// pack and the infos keeper.
class AbstractCustomProtocolUrlTranslator;
class AbstractDownloadBuildAndAdd;
class AbstractDownloadPersistentInfoComplexTuner;
class AbstractDownloadPersistentInfos3Updater;
class AbstractDownloadsAlreadyExistsLateCheckManager;
class AbstractDownloadAlreadyExistsChecker;
class AbstractDownloadsAuthManager;
class AbstractDownloadsAutoRetryManager;
class AbstractDownloadsAutoRetryManager2;
class AbstractDownloadsAutoSaver;
class AbstractDownloadsAutoStartManager;
class AbstractDownloadsAutoStartPreventer;
class AbstractDownloadsCreateHelper;
class AbstractDownloadsFileExistsActionRequiredManager;
class AbstractDownloadsFilesRemover;
class AbstractDownloadsFullLocker;
class AbstractDownloadsIgnoreSslCertsErrorsManager;
class AbstractDownloadsInfos3KeeperInCache;
class AbstractDownloadsInfosFlagsTracker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsIsAutoStartAllowedManager;
class AbstractDownloadsLocksRunTimeInfosUpdater;
class AbstractDownloadsManager;
class AbstractDownloadsMergeManager;
class AbstractDownloadsModules;
class AbstractDownloadsModulesTools;
class AbstractDownloadsMtOpsHelper;
class AbstractDownloadsNetworkUsageManager;
class AbstractDownloadsNonDlThreadTools;
class AbstractDownloadsOnFinishedLogics;
class AbstractDownloadsOnRemoteResourceChangedLogics;
class AbstractDownloadsOsAutoSleepPrevent;
class AbstractDownloadsPostFinishedTasksAutoStartPreventer;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractDownloadsPreviewsInfosSerializerInSqlDb;
class AbstractDownloadsPreviewsManager;
class AbstractDownloadsQueryMinimalModeManager;
class AbstractDownloadsRemoveHelper;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsScheduleRecordsSerializer;
class AbstractDownloadsScheduler;
class AbstractDownloadsSortedPersistentInfos;
class AbstractDownloadsSpeedTracker;
class AbstractDownloadsSqlSerializer;
class AbstractDownloadsTopmostLogics;
class AbstractDownloadsTotalSpeedTracker;
class AbstractDownloadsTracker;
class AbstractDownloadsWithMissingFilesManager;
class AbstractFailedDownloadsTracker;
class AbstractNetworkAccessChief;
class AbstractAppStartScheduler;
class AbstractUrlChecker;
class AppStartSchedulerByDownloadsScheduler;
class BatchDownloadsHelper;
class ChildDownloadsManagersChief;
class DefaultDownloadOptionsManager;
class DmCoreAutoShutdownPreventer;
class DmCoreBatteryStatusLogics;
class DmCoreDownloadsAnalytics;
class DmCoreDownloadsSettingsApply;
class DmCoreNetworkStatusLogics;
class DownloadFolderMacros;
class DownloadOptionsTuner;
class DownloadPreBuildTuner;
class DownloadsAddonRequirementChecker;
class DownloadsCompositeTagsManager;
class DownloadsErrorsAutomaticReportKeeper;
class DownloadsErrorsEverCollector;
class DownloadsErrorsReportsAsHttpPostJsonManager;
class DownloadsFileSystemsAutomaticReportKeeper;
class DownloadsManagerDownloadsInfosChanger;
class DownloadsMiscDefaultsManager;
class DownloadsPersistentLocksInSqlManager;
class DownloadsRuntimeStoragesManager;
class DownloadsSimpleFactory;
class DownloadsStartedByUserManager;
class DownloadsTagsDetailsKeeper;
class DownloadsTagsDetailsManager;
class DownloadsTagsDetailsSqlSerializer;
class DownloadsUuidsManager;
class ExpiredDownloadsManager;
class FinishedDownloadsAutomaticRemover;
class FinishedDownloadsMotwSetter;
class ItemsPreviewsKeeperInSqlDb;
class MiscDefaultsForNewDownloads;
class MultiThreadedSqlDatabaseManager;
class ParentsWithChildDownloadsSummInfoManager;
class PortablePathsMapper;
class QTimer;
class QtAbstractAnalytics;
class QtAbstractBatteryInfo;
class QtAbstractNetworkStatus;
class QtAppAbstractSettingsManager;
class QtAppLastShutDownTimeManager;
class QtAppMiscDataKeeper;
class QtAppSystemDefaultUserAgentManager;
class QtFfmpegVideoFileThumbnailExtractor2;
class QtFileOpsThreadsManager;
class QtForbiddenStoragesManager;
class QtNetworkInformation;
class QtNetworkOnlineStateForcedChecker;
class QtNetworkOnlineStateMonitor2;
class QtOsAutomaticSleepPrevent;
class QtStoragesMonitor;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;
class QtUsingAllowedNetworkMonitor;
class ResetDownloadsOnNetworkChangeManager;
class SmartDownloadsTracker;
class TrafficUsageModesSettings;
class UnacceptablySlowDownloadsTracker;
class UnitedDownloadsMergeOptionsChooser;

// The download engine's object graph: initialize(true) makes every engine
// object in one fixed order in the module's thread and publishes it as a
// member; initialize(false) stops the downloads and releases the objects.
// Other modules read the members only between the end of the start and the
// beginning of the stop.
class DmCoreDownloadsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    // How long a stop waits for the downloads before it gives up on them.
    static constexpr std::chrono::milliseconds DefaultStopTimeLimit {60000};

    // Ownership follows the pointer type. What comes as a weak pointer, such as the database, the
    // settings and the id counter, may disappear while the module lives, so a user has to take a
    // strong reference and test it. What comes as a shared pointer is held by the module until its
    // destruction, not just until the stop.
    DmCoreDownloadsModule(QWeakPointer<MultiThreadedSqlDatabaseManager> db,
                          QWeakPointer<QtAppAbstractSettingsManager> settings, QWeakPointer<IdCounter> nextDownloadId,
                          QWeakPointer<AbstractDownloadsModulesTools> modulesTools,
                          QWeakPointer<AbstractNetworkAccessChief> networkAccessChief,
                          QWeakPointer<QtNetworkInformation> networkInformation,
                          QSharedPointer<QtOsAutomaticSleepPrevent> osSleepPreventer,
                          QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
                          QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> ignoreSslErrorsRequestor,
                          QSharedPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
                          QSharedPointer<ItemsPreviewsKeeperInSqlDb> itemsPreviewsKeeper,
                          QSharedPointer<DownloadsSimpleFactory> downloadsFactory,
                          QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> videoThumbnailExtractor,
                          QWeakPointer<QtAbstractBatteryInfo> batteryInfo,
                          QWeakPointer<QtAbstractNetworkStatus> networkStatus, QSize iconSize, QSize previewSize,
                          QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
                          QSharedPointer<AbstractCustomProtocolUrlTranslator> customProtocolUrlTranslator,
                          QSharedPointer<PortablePathsMapper> pathsMapper,
                          QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager, QUrl errorsReportUrl,
                          QWeakPointer<QtNetworkOnlineStateForcedChecker> onlineStateForcedChecker,
                          QSharedPointer<QtForbiddenStoragesManager> forbiddenStoragesManager,
                          QSharedPointer<QtStoragesMonitor> storagesMonitor, QSharedPointer<AbstractUrlChecker> urlChecker,
                          QSharedPointer<AbstractDownloadsModules> downloadsModules,
                          QWeakPointer<QtAbstractAnalytics> analytics, QSharedPointer<QtAppMiscDataKeeper> miscData,
                          QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgentManager,
                          QObject* parent = nullptr);
    ~DmCoreDownloadsModule() override;

    // The maker's own service hosts, as DmCoreModule hands them on; set before the start.
    // Without a check m_filteredDownloadsTracker is m_downloadsTracker.
    void setServiceHostCheck(std::function<bool(const QUrl&)> check) { m_serviceHostCheck = std::move(check); }
    // Set before the start: the automatic start's first pass waits for
    // releaseAutoStart(), so that a window shows the list before it runs.
    void setAutoStartHeldAtStart(bool held) { m_autoStartHeldAtStart = held; }
    // Injectable for tests; takes effect at the next stop.
    void setStopTimeLimit(std::chrono::milliseconds limit) { m_stopTimeLimit = limit; }
    // The timer of a stop that waits; null otherwise.
    QTimer* stopLimitTimer() const { return m_stopLimitTimer; }

    // May be called from any thread. Calls made while a start or stop is in progress are dropped,
    // not queued: initialize(true) during a waiting stop has to be repeated after its end. That
    // end can come long after the call returns, by default up to 60000 ms, one minute, plus the
    // release itself.
    void initialize(bool init) override;

    // The engine's objects begin here, null until the start has made them. Copying a
    // QSharedPointer while another thread assigns to the same member is a data race, and this is
    // why other modules keep off them during a start or stop. A copy kept beyond the stop keeps
    // its object alive after the engine has let go of it.
    QSharedPointer<DownloadFolderMacros> m_folderMacrosExpander;
    QSharedPointer<QtUsingAllowedNetworkMonitor> m_usingAllowedNetworkMonitor;
    QSharedPointer<QtNetworkOnlineStateMonitor2> m_networkOnlineStateMonitor;
    QSharedPointer<TrafficUsageModesSettings> m_trafficUsageModesSettings;
    QSharedPointer<DefaultDownloadOptionsManager> m_defaultDownloadOptionsManager;
    // Guarded by a read and write lock of its own. A pointer from findNoLock() may be used only
    // while the caller holds readLock(), and that lock has to be given up before a changer from
    // m_infosChanger is used, since the changer takes the write lock.
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractDownloadsInfos3KeeperInCache> m_infos3Keeper;
    QSharedPointer<AbstractDownloadPersistentInfos3Updater> m_infos3Updater;
    QSharedPointer<DownloadsUuidsManager> m_uuidsManager;
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> m_summInfoManager;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    // Its first build can be held back together with the automatic start; releaseAutoStart() lets
    // it go first.
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> m_sortedInfos;
    QSharedPointer<DownloadsRuntimeStoragesManager> m_runtimeStoragesManager;
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> m_infosFlagsTracker;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_runTimeInfosFlagsTracker;
    QSharedPointer<DownloadsStartedByUserManager> m_startedByUserManager;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    // Of the same type as m_downloadsTracker and, without a service host check, the same object.
    // Code that connects one slot to both would then be called twice for each event.
    QSharedPointer<AbstractDownloadsTracker> m_filteredDownloadsTracker;
    QSharedPointer<AbstractFailedDownloadsTracker> m_failedDownloadsTracker;
    QSharedPointer<SmartDownloadsTracker> m_smartDownloadsTracker;
    QSharedPointer<ExpiredDownloadsManager> m_expiredDownloadsManager;
    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
    QSharedPointer<AbstractDownloadsTotalSpeedTracker> m_totalSpeedTracker;
    QSharedPointer<UnacceptablySlowDownloadsTracker> m_unacceptablySlowDownloadsTracker;
    QSharedPointer<DownloadsPersistentLocksInSqlManager> m_persistentLocksManager;
    QSharedPointer<AbstractDownloadsIsAutoStartAllowedManager> m_isAutoStartAllowedManager;
    QSharedPointer<AbstractDownloadsLocksRunTimeInfosUpdater> m_locksRunTimeInfosUpdater;
    QSharedPointer<AbstractDownloadsMtOpsHelper> m_mtOpsHelper;
    QSharedPointer<AbstractDownloadsAuthManager> m_authManager;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> m_ignoreSslCertsErrorsManager;
    QSharedPointer<AbstractDownloadsSqlSerializer> m_sqlSerializer;
    QSharedPointer<AbstractDownloadsAutoSaver> m_autoSaver;
    QSharedPointer<DownloadPreBuildTuner> m_preBuildTuner;
    QSharedPointer<AbstractDownloadPersistentInfoComplexTuner> m_persistentInfoTuner;
    QSharedPointer<DownloadOptionsTuner> m_optionsTuner;
    QSharedPointer<AbstractDownloadsQueryMinimalModeManager> m_queryMinimalModeManager;
    QSharedPointer<AbstractDownloadsCreateHelper> m_createHelper;
    QSharedPointer<DownloadsCompositeTagsManager> m_tagsManager;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_tagsDetailsKeeper;
    QSharedPointer<DownloadsTagsDetailsSqlSerializer> m_tagsDetailsSerializer;
    QSharedPointer<DownloadsTagsDetailsManager> m_tagsDetailsManager;
    // At a stop its open requests are aborted whether or not downloads are running, after the
    // automatic start has been held back.
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> m_fileExistsActionRequiredManager;
    // Also serves as the sign of a started engine: stop() takes null to mean that there is nothing
    // to stop. Its pack knows which downloads run and sends the report that a waiting stop listens
    // for; the pack is tested for null before use.
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsFullLocker> m_fullLocker;
    QSharedPointer<AbstractDownloadsNetworkUsageManager> m_networkUsageManager;
    // Gives a changer for one download id, or null, which the caller has to test. The caller must
    // not hold the read lock of m_infosKeeper while using the changer, or the thread would wait
    // for itself.
    QSharedPointer<DownloadsManagerDownloadsInfosChanger> m_infosChanger;
    QSharedPointer<AbstractDownloadsScheduleRecordsSerializer> m_scheduleRecordsSerializer;
    QSharedPointer<AbstractDownloadsScheduler> m_scheduler;
    QSharedPointer<AppStartSchedulerByDownloadsScheduler> m_appStartSchedulerByDownloadsScheduler;
    QSharedPointer<AbstractDownloadsOnFinishedLogics> m_onFinishedLogics;
    QSharedPointer<AbstractDownloadsOnRemoteResourceChangedLogics> m_onRemoteResourceChangedLogics;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QSharedPointer<AbstractDownloadsRemoveHelper> m_removeHelper;
    QSharedPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QSharedPointer<AbstractDownloadsAutoRetryManager> m_autoRetryManager;
    QSharedPointer<AbstractDownloadsAutoRetryManager2> m_autoRetryManager2;
    // Has two separate switches: a hold for the start, which releaseAutoStart() ends, and the
    // enabled state, which stop() sets. Ending the hold does not touch the second one, and either
    // may be needed while the other is off.
    QSharedPointer<AbstractDownloadsAutoStartPreventer> m_autoStartPreventer;
    QSharedPointer<AbstractDownloadsPostFinishedTasksAutoStartPreventer> m_postFinishedTasksAutoStartPreventer;
    QSharedPointer<ResetDownloadsOnNetworkChangeManager> m_resetDownloadsOnNetworkChangeManager;
    QSharedPointer<ChildDownloadsManagersChief> m_childDownloadsManagersChief;
    QSharedPointer<UnitedDownloadsMergeOptionsChooser> m_mergeOptionsChooser;
    QSharedPointer<AbstractDownloadsMergeManager> m_mergeManager;
    QSharedPointer<AbstractDownloadsAlreadyExistsLateCheckManager> m_alreadyExistsLateCheckManager;
    QSharedPointer<AbstractDownloadAlreadyExistsChecker> m_alreadyExistsChecker;
    QSharedPointer<BatchDownloadsHelper> m_batchDownloadsHelper;
    QSharedPointer<AbstractDownloadBuildAndAdd> m_buildAndAdd;
    QSharedPointer<DmCoreDownloadsAnalytics> m_downloadsAnalytics;
    QSharedPointer<MiscDefaultsForNewDownloads> m_miscDefaultsForNewDownloads;
    QSharedPointer<DownloadsMiscDefaultsManager> m_miscDefaultsManager;
    QSharedPointer<DownloadsErrorsReportsAsHttpPostJsonManager> m_errorsReportsManager;
    QSharedPointer<AbstractDownloadsWithMissingFilesManager> m_withMissingFilesManager;
    QSharedPointer<FinishedDownloadsMotwSetter> m_motwSetter;
    QSharedPointer<FinishedDownloadsAutomaticRemover> m_finishedDownloadsAutomaticRemover;
    QSharedPointer<AbstractDownloadsOsAutoSleepPrevent> m_osAutoSleepPrevent;
    QSharedPointer<DmCoreDownloadsSettingsApply> m_settingsApply;
    // Speaks for the engine only. The disk tasks module has a preventer of its own for scans and
    // conversions, and the application's automatic shutdown takes both.
    QSharedPointer<DmCoreAutoShutdownPreventer> m_autoShutdownPreventer;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_previewsInfosKeeper;
    QSharedPointer<AbstractDownloadsPreviewsInfosSerializerInSqlDb> m_previewsInfosSerializer;
    QSharedPointer<AbstractDownloadsPreviewsManager> m_previewsManager;
    QSharedPointer<DmCoreBatteryStatusLogics> m_batteryStatusLogics;
    QSharedPointer<DmCoreNetworkStatusLogics> m_networkStatusLogics;
    QSharedPointer<DownloadsErrorsEverCollector> m_errorsEverCollector;
    QSharedPointer<DownloadsErrorsAutomaticReportKeeper> m_errorsAutomaticReportKeeper;
    QSharedPointer<DownloadsFileSystemsAutomaticReportKeeper> m_fileSystemsAutomaticReportKeeper;
    // Not the tools themselves, in spite of the name it shares with the next member: the type is a
    // separate checker.
    QSharedPointer<DownloadsAddonRequirementChecker> m_nonDlThreadToolsRecord;
    QSharedPointer<AbstractDownloadsNonDlThreadTools> m_nonDlThreadTools;

signals:
    // The object is passed by a pointer that is not const, so a receiver can add to the report
    // before it goes out. The receiver therefore has to be called directly, within the emission: a
    // queued call would come too late to change anything, and the pointer might no longer be valid
    // by then.
    void aboutToSendDownloadErrorReport(qlonglong downloadId, QJsonObject* json);

public slots:
    // Once per program version: every finished download back to Normal priority.
    void resetAllFinishedDownloadsPriorities();
    // Ends the hold of setAutoStartHeldAtStart(true); nothing otherwise.
    void releaseAutoStart();

private slots:
    // Connected by stop() only when downloads are running, and through a queued connection, so the
    // value is the one at the time of the report and not necessarily the present one.
    void onDownloadsRunning(bool isRunning);
    // The other end of the wait. Should the downloads have stopped just before, m_stopping is
    // already false and it does nothing.
    void onStopTimeLimitReached();

private:
    // Runs within initialize(true) from beginning to end, so the start has no waiting state and
    // needs no counterpart to finishStop().
    void build();
    void stop();
    // The common end of a stop, reached from stop() itself when there is nothing to wait for and
    // otherwise from one of the two slots. It has to run in the module's thread, as it deletes the
    // timer and releases the engine's objects.
    void finishStop();
    void releaseMembers();

    // The constructor's arguments are declared after the engine's objects, and C++ destroys
    // members in reverse order, so a destructor would drop these first and the engine's objects
    // after them. The release therefore belongs to the stop, while the arguments are still held.
    QWeakPointer<MultiThreadedSqlDatabaseManager> m_db;
    // Weak here, while the disk tasks module holds its settings strongly: this module does not
    // keep them alive.
    QWeakPointer<QtAppAbstractSettingsManager> m_settings;
    // An atomic counter owned elsewhere. Ids can be taken from several threads without a lock, but
    // only through a strong reference that has been tested.
    QWeakPointer<IdCounter> m_nextDownloadId;
    QWeakPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QWeakPointer<AbstractNetworkAccessChief> m_networkAccessChief;
    QWeakPointer<QtNetworkInformation> m_networkInformation;
    QSharedPointer<QtOsAutomaticSleepPrevent> m_osSleepPreventer;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> m_networkAuthRequestor;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_ignoreSslErrorsRequestor;
    // Strong, unlike the disk tasks module's pointer of this type, so the manager given here stays
    // at least as long as this module.
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreadsManager;
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> m_itemsPreviewsKeeper;
    QSharedPointer<DownloadsSimpleFactory> m_downloadsFactory;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> m_videoThumbnailExtractor;
    QWeakPointer<QtAbstractBatteryInfo> m_batteryInfo;
    QWeakPointer<QtAbstractNetworkStatus> m_networkStatus;
    // This size and the next have the same type and stand side by side in the constructor's
    // parameters, so the compiler does not notice if a caller swaps them.
    QSize m_iconSize;
    QSize m_previewSize;
    QSharedPointer<AbstractAppStartScheduler> m_appStartScheduler;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> m_customProtocolUrlTranslator;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<QtAppLastShutDownTimeManager> m_lastShutDownTimeManager;
    QUrl m_errorsReportUrl;
    QWeakPointer<QtNetworkOnlineStateForcedChecker> m_onlineStateForcedChecker;
    QSharedPointer<QtForbiddenStoragesManager> m_forbiddenStoragesManager;
    QSharedPointer<QtStoragesMonitor> m_storagesMonitor;
    QSharedPointer<AbstractUrlChecker> m_urlChecker;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QWeakPointer<QtAbstractAnalytics> m_analytics;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_systemDefaultUserAgentManager;

    // Empty unless set, and calling an empty std::function throws, so it has to be tested before
    // each call.
    std::function<bool(const QUrl&)> m_serviceHostCheck;
    // Good for one hold: releaseAutoStart() sets it back to false, and a later start is held only
    // if the setter is called again.
    bool m_autoStartHeldAtStart = false;
    // Read when the wait begins and given to the timer. The warning about downloads that did not
    // stop names this value too.
    std::chrono::milliseconds m_stopTimeLimit = DefaultStopTimeLimit;
    // A plain pointer, because the timer is a child of the module; finishStop() still deletes it
    // early and sets the pointer to null, so that stopLimitTimer() tells whether a stop is
    // waiting.
    QTimer* m_stopLimitTimer = nullptr;
    // True from the moment stop() finds running downloads until finishStop(). Both slots test it,
    // so that whichever of the report and the time limit comes second changes nothing. It is
    // narrower than isInitializeRunning(), which also covers a start and a stop that need not
    // wait.
    bool m_stopping = false;
};
