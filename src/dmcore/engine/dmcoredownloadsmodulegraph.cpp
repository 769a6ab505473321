/*
 * Assembles the downloads engine as one graph of objects joined by shared pointers, and takes it
 * apart again. Building goes from the record keepers to the trackers, locks and SQL writers, then
 * to the downloads manager, and last to the services that drive or observe it. Each step uses
 * objects made by earlier ones, so the order of statements is the order of dependencies. While
 * this goes on, run-time notifications are suspended, manager commands are blocked and automatic
 * start is prevented; the last lines of the build lift these holds in a set order. Release drops
 * the module's own references, roughly from the last consumer back to the first keeper.
 */
#include "engine/dmcoredownloadsmodule.h"

#include "app/qt/qtabstractbatteryinfo.h"
#include "app/qt/qtabstractnetworkstatus.h"
#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadsalreadyexistslatecheckmanager.h"
#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractnetworkaccesschief.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/downloadfoldermacros.h"
#include "inet/qt/download/downloadsaddonrequirementchecker.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeperincache.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsremovehelper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/manager/resetdownloadsonnetworkchangemanager.h"
#include "inet/qt/download/services/abstractdownloadpersistentinfocomplextuner.h"
#include "inet/qt/download/services/abstractdownloadpersistentinfos3updater.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager2.h"
#include "inet/qt/download/services/abstractdownloadsautosaver.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"
#include "inet/qt/download/services/abstractdownloadsfulllocker.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadsisautostartallowedmanager.h"
#include "inet/qt/download/services/abstractdownloadslocksruntimeinfosupdater.h"
#include "inet/qt/download/services/abstractdownloadsmtopshelper.h"
#include "inet/qt/download/services/abstractdownloadsnetworkusagemanager.h"
#include "inet/qt/download/services/abstractdownloadsonfinishedlogics.h"
#include "inet/qt/download/services/abstractdownloadsonremoteresourcechangedlogics.h"
#include "inet/qt/download/services/abstractdownloadsosautosleepprevent.h"
#include "inet/qt/download/services/abstractdownloadspostfinishedtasksautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfosserializerinsqldb.h"
#include "inet/qt/download/services/abstractdownloadspreviewsmanager.h"
#include "inet/qt/download/services/abstractdownloadsprioritiestracker.h"
#include "inet/qt/download/services/abstractdownloadsqueryminimalmodemanager.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadsscheduler.h"
#include "inet/qt/download/services/abstractdownloadsschedulerecordsclosestgoofftimecalculator.h"
#include "inet/qt/download/services/abstractdownloadsschedulerecordsserializer.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "inet/qt/download/services/abstractdownloadstotalspeedtracker.h"
#include "inet/qt/download/services/abstractdownloadswithmissingfilesmanager.h"
#include "inet/qt/download/services/abstractfaileddownloadstracker.h"
#include "inet/qt/download/services/appstartschedulerbydownloadsscheduler.h"
#include "inet/qt/download/services/childdownloadsmanagerschief.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "inet/qt/download/services/downloadnetworkpriorityrule.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "inet/qt/download/services/downloadslasterrorskeeper.h"
#include "inet/qt/download/services/downloadslocksmanager.h"
#include "inet/qt/download/services/downloadsmiscdefaultsmanager.h"
#include "inet/qt/download/services/downloadsmiscflagssqlstore.h"
#include "inet/qt/download/services/downloadspersistentlocksinsqlmanager.h"
#include "inet/qt/download/services/downloadsstartedbyusermanager.h"
#include "inet/qt/download/services/downloadstagsdetailsmanager.h"
#include "inet/qt/download/services/downloadstagsdetailssqlserializer.h"
#include "inet/qt/download/services/downloadsusertagsmanager.h"
#include "inet/qt/download/services/downloadsuuidsmanager.h"
#include "inet/qt/download/services/expireddownloadsmanager.h"
#include "inet/qt/download/services/finisheddownloadsautomaticremover.h"
#include "inet/qt/download/services/finisheddownloadsmotwsetter.h"
#include "inet/qt/download/services/miscdefaultsfornewdownloads.h"
#include "inet/qt/download/services/smartdownloadstracker.h"
#include "inet/qt/download/services/treatdownloadwithchildrenassingledownload_helper.h"
#include "inet/qt/download/services/unacceptablyslowdownloadstracker.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "os/power/qtosautomaticsleepprevent.h"
#include "qt/db/downloads/abstractdownloadsinfos3keeperinsql.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqltable2.h"
#include "qt/db/downloads/qttagsmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/misc/downloadsruntimestoragesmanager.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "qt/misc/qtappsettingisswitchedonobject.h"
#include "qt/misc/qttoggleswitchinverterobject.h"
#include "qt/misc/shutdown/qtapplastshutdowntimemanager.h"
#include "qt/network/qtnetworkinformation.h"
#include "qt/network/qtnetworkonlinestatemonitor2.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qt/network/qtusingallowednetworkmonitor.h"
#include "analytics/dmcoredownloadsanalytics.h"
#include "app/qt/qtqobjectstracker.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/downloadidcounter.h"
#include "power/dmcoreautoshutdownpreventer.h"
#include "power/dmcorebatterystatuslogics.h"
#include "power/dmcorenetworkstatuslogics.h"
#include "settingsapply/dmcoredownloadssettingsapply.h"
#include "stats/downloadserrorsautomaticreportkeeper.h"
#include "stats/downloadserrorsevercollector.h"
#include "stats/downloadsfilesystemsautomaticreportkeeper.h"
#include "tags/downloadsbuiltintagsmanager.h"
#include "trafficusagemodessettings.h"
#include "tuners/downloadfiletypedetector.h"
#include "tuners/downloadoptionstuner.h"
#include "tuners/downloadpostbuildinittuner.h"
#include "tuners/downloadprebuildtuner.h"
#include "tuners/downloadtunerbydeffolder.h"
#include "tuners/downloadtunerbyfiletype.h"
#include "tuners/downloadtunerbyfixeddeffolder.h"
#include "tuners/downloadtunerbysourceurl.h"
#include "tuners/downloadtunerfilestypes.h"
#include "qtapplogstream.h"

// Every engine object in its fixed order, without returning to the event loop.
void DmCoreDownloadsModule::build()
{
    // Qt needs a registered metatype to carry an argument through a queued connection. The list is
    // registered under the QVector spelling, so a lookup by that name finds the QList type.
    qRegisterMetaType<AbstractDownloadsPack::DownloadPtr>("AbstractDownloadsPack::DownloadPtr");
    qRegisterMetaType<QList<AbstractDownloadsPack::DownloadPtr>>("QVector<AbstractDownloadsPack::DownloadPtr>");

    // These members are weak, so the module does not own what they point to. The local strong
    // references keep the objects alive until the build returns; one that has already gone gives a
    // null pointer here.
    const QSharedPointer<MultiThreadedSqlDatabaseManager> db = m_db.toStrongRef();
    const QSharedPointer<QtAppAbstractSettingsManager> settings = m_settings.toStrongRef();
    const QSharedPointer<IdCounter> nextDownloadId = m_nextDownloadId.toStrongRef();
    const QSharedPointer<AbstractDownloadsModulesTools> modulesTools = m_modulesTools.toStrongRef();
    const QSharedPointer<QtNetworkInformation> networkInformation = m_networkInformation.toStrongRef();

    m_folderMacrosExpander = makeTrackedQObject<DownloadFolderMacros>();
    // Kept as a member because three later objects depend on it: the minimal query mode and the
    // automatic start preventer, each through an inverter of its own, and the settings applier
    // directly.
    m_usingAllowedNetworkMonitor = makeTrackedQObject<QtUsingAllowedNetworkMonitor>(networkInformation);
    m_networkOnlineStateMonitor =
        makeTrackedQObject<QtNetworkOnlineStateMonitor2>(networkInformation, m_onlineStateForcedChecker);
    m_trafficUsageModesSettings = makeTrackedQObject<TrafficUsageModesSettings>(settings, false);
    m_defaultDownloadOptionsManager = makeTrackedQObject<DefaultDownloadOptionsManager>(settings);
    m_infosKeeper = makeTrackedQObject<AbstractDownloadsInfosKeeper>();
    m_runTimeInfosKeeper = makeTrackedQObject<AbstractDownloadsRunTimeInfosKeeper>();
    // The start's passes (files types, storages, automatic start) each touch
    // every download: held back, their ids reach the listeners once, merged,
    // instead of once per pass. Resumed before commands are taken.
    m_runTimeInfosKeeper->suspendNotifications();
    // Within one thread Qt calls slots directly, in the order they were connected. This connection
    // therefore drops the run-time record of a removed download ahead of listeners connected
    // further down, such as the user tags.
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, m_runTimeInfosKeeper.data(),
            &AbstractDownloadsRunTimeInfosKeeper::forceRemove);
    {
        // Three layers: the SQL table, a keeper that works on the table, and a cache in front of
        // that keeper. Only the cache becomes a member, so after this block nothing in the module
        // itself refers to the two lower layers.
        auto table = QSharedPointer<AbstractDownloadsSqlTable2>::create(db, m_pathsMapper);
        auto inSql = makeTrackedQObject<AbstractDownloadsInfos3KeeperInSql>(table);
        m_infos3Keeper = makeTrackedQObject<AbstractDownloadsInfos3KeeperInCache>(inSql);
    }
    m_infos3Updater = makeTrackedQObject<AbstractDownloadPersistentInfos3Updater>(m_infos3Keeper);
    // The second follower of the same removal signal. Without it the records in this separate
    // keeper would stay behind after their downloads were gone from m_infosKeeper.
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, m_infos3Keeper.data(),
            &AbstractDownloadsInfos3Keeper::remove);
    m_uuidsManager = makeTrackedQObject<DownloadsUuidsManager>(m_infosKeeper);
    // Needs both keepers, and comes before the sorted list and the trackers because they take it
    // as an argument.
    m_summInfoManager = makeTrackedQObject<ParentsWithChildDownloadsSummInfoManager>(m_infosKeeper, m_runTimeInfosKeeper);
    // Created long before its serializer and the scheduler, since the sorted list just below
    // already needs it. One instance is shared by the sorting, the scheduler, the finish logics
    // and the adding of new downloads.
    m_scheduleRecordsKeeper = makeTrackedQObject<AbstractDownloadsScheduleRecordsKeeper>();
    m_sortedInfos = makeTrackedQObject<AbstractDownloadsSortedPersistentInfos>(
        m_infosKeeper, m_runTimeInfosKeeper, m_summInfoManager, m_scheduleRecordsKeeper, true,
        AbstractDownloadPersistentInfoSortByPlusOrder {AdpiSortByOrder, 1}, nullptr, quint8(0));
    // Its one reader, the automatic start, waits for the window's first page:
    // built then from the keepers as they are, not at the load and again
    // through the start's announcement of every run-time record.
    if (m_autoStartHeldAtStart)
        m_sortedInfos->holdFirstBuild();
    m_runtimeStoragesManager =
        makeTrackedQObject<DownloadsRuntimeStoragesManager>(m_storagesMonitor, m_infosKeeper, m_runTimeInfosKeeper);
    m_infosFlagsTracker = makeTrackedQObject<AbstractDownloadsInfosFlagsTracker>(m_infosKeeper);
    m_runTimeInfosFlagsTracker = makeTrackedQObject<AbstractDownloadsRunTimeInfosFlagsTracker>(m_runTimeInfosKeeper);
    m_startedByUserManager = makeTrackedQObject<DownloadsStartedByUserManager>(m_runTimeInfosKeeper);
    // This is the tracker handed to the other objects of the build. The filtered one is only
    // stored in its member, so a change to the host check does not alter what the failure, speed
    // or finish logics see.
    m_downloadsTracker = makeTrackedQObject<AbstractDownloadsTracker>(m_infosKeeper, m_runTimeInfosKeeper,
                                                                      m_summInfoManager, nullptr);
    // With nothing to leave out both views are the same: each tracker passes
    // over every download at each reset and each whole-list change.
    m_filteredDownloadsTracker = !m_serviceHostCheck
                                     ? m_downloadsTracker
                                     : makeTrackedQObject<AbstractDownloadsTracker>(
                                           m_infosKeeper, m_runTimeInfosKeeper, m_summInfoManager,
                                           [isServiceHost = m_serviceHostCheck](const AbstractDownloadPersistentInfo& info) {
                                               // The check is captured by copy, so the tracker can
                                               // call it without reaching back into the module.
                                               // This lambda is created only when the check is set,
                                               // which is why it is called here without a test,
                                               // unlike the one passed to m_nonDlThreadToolsRecord.
                                               return isServiceHost(info.source.url);
                                           });
    // The failed tracker comes before the smart one, which is built on it as well as on the plain
    // tracker.
    m_failedDownloadsTracker = makeTrackedQObject<AbstractFailedDownloadsTracker>(m_downloadsTracker, m_infosKeeper);
    m_smartDownloadsTracker = makeTrackedQObject<SmartDownloadsTracker>(m_downloadsTracker, m_failedDownloadsTracker,
                                                                        m_infosKeeper, m_summInfoManager);
    m_expiredDownloadsManager =
        makeTrackedQObject<ExpiredDownloadsManager>(m_downloadsTracker, m_infosKeeper, m_runTimeInfosKeeper);
    m_speedTracker = makeTrackedQObject<AbstractDownloadsSpeedTracker>(m_runTimeInfosKeeper, m_summInfoManager,
                                                                       m_downloadsTracker, false, 60, 180);
    // Works on the per-download speed tracker instead of on the downloads, so it has to be created
    // after it. The automatic start manager later receives both.
    m_totalSpeedTracker = makeTrackedQObject<AbstractDownloadsTotalSpeedTracker>(m_speedTracker, 1440, 60);
    m_unacceptablySlowDownloadsTracker = makeTrackedQObject<UnacceptablySlowDownloadsTracker>(
        m_runTimeInfosKeeper, m_summInfoManager, m_downloadsTracker);
    // The plain locks manager is passed straight into the SQL-backed one and kept nowhere else
    // here. The objects below that deal with locks get the outer manager, so no lock is taken
    // behind its back through the inner one.
    m_persistentLocksManager = makeTrackedQObject<DownloadsPersistentLocksInSqlManager>(
        makeTrackedQObject<DownloadsLocksManager>(), db);
    m_isAutoStartAllowedManager = makeTrackedQObject<AbstractDownloadsIsAutoStartAllowedManager>(
        m_infosKeeper, m_runTimeInfosKeeper, m_persistentLocksManager, m_runTimeInfosFlagsTracker,
        m_forbiddenStoragesManager, makeTrackedQObject<TreatDownloadWithChildrenAsSingleDownload_Helper>(m_infosKeeper));
    m_locksRunTimeInfosUpdater =
        makeTrackedQObject<AbstractDownloadsLocksRunTimeInfosUpdater>(m_persistentLocksManager, m_runTimeInfosKeeper);
    m_mtOpsHelper = makeTrackedQObject<AbstractDownloadsMtOpsHelper>(m_infosKeeper, m_runTimeInfosKeeper,
                                                                     m_runTimeInfosFlagsTracker, m_persistentLocksManager);
    m_authManager = makeTrackedQObject<AbstractDownloadsAuthManager>(m_networkAuthRequestor, m_runTimeInfosKeeper);
    m_ignoreSslCertsErrorsManager = makeTrackedQObject<AbstractDownloadsIgnoreSslCertsErrorsManager>(m_ignoreSslErrorsRequestor);
    // The shared writer for database work. Eight objects in this build are given it through
    // setLaterWrites: the locks, the tag definitions, the user tags, the tag details, the schedule
    // records, the retries, the misc flags and the preview records. A new object that should write
    // its rows the same way needs that call too.
    m_sqlSerializer = makeTrackedQObject<AbstractDownloadsSqlSerializer>(m_infosKeeper, db, m_pathsMapper);
    m_autoSaver = makeTrackedQObject<AbstractDownloadsAutoSaver>(m_sqlSerializer);
    // The engine's thread keeps answering while another program holds the
    // database: its other rows go through the records' writer too.
    m_persistentLocksManager->setLaterWrites(m_sqlSerializer);

    // Held only in a local variable. After the build it lives on through the objects it was passed
    // to, such as the downloads manager and m_buildAndAdd, which is why the release has no line
    // for it.
    const auto finalBuilder = makeTrackedQObject<AbstractFinalDownloadBuilder>(
        modulesTools, m_authManager, m_ignoreSslCertsErrorsManager, m_customProtocolUrlTranslator);
    // The same instance goes to the builder here and later to the child downloads chief and the
    // settings applier, so a change made through either of them affects what the builder uses.
    m_preBuildTuner = QSharedPointer<DownloadPreBuildTuner>::create();
    finalBuilder->setPreBuildTuner(m_preBuildTuner);
    // One detector serves both tuners that look at file types, so they judge a file by the same
    // rules. It is a local value that ends with this function, so a tuner, which lives longer,
    // must not hold a reference to it.
    const DownloadFileTypeDetector fileTypeDetector;
    m_persistentInfoTuner = QSharedPointer<AbstractDownloadPersistentInfoComplexTuner>::create();
    // The tuners are created with a bare new and the module keeps no pointer to them, so the
    // complex tuner is their only holder. The calls carry no priority, which leaves the order of
    // these lines as the only ranking: file types are worked out before the tuner that chooses by
    // type, and the general default folder is added after the more specific rules. Keep that in
    // mind when inserting one.
    m_persistentInfoTuner->addTuner(new DownloadPostBuildInitTuner);
    m_persistentInfoTuner->addTuner(new DownloadTunerFilesTypes(fileTypeDetector));
    m_persistentInfoTuner->addTuner(new DownloadTunerByFixedDefFolder(settings, m_pathsMapper, m_folderMacrosExpander));
    m_persistentInfoTuner->addTuner(new DownloadTunerBySourceUrl(db, settings, m_pathsMapper));
    m_persistentInfoTuner->addTuner(new DownloadTunerByFileType(db, settings, fileTypeDetector, m_pathsMapper));
    m_persistentInfoTuner->addTuner(new DownloadTunerByDefFolder(settings, m_pathsMapper));
    finalBuilder->setPostBuildTuner(m_persistentInfoTuner);
    // Built on the default options manager created near the top. The release therefore lets go of
    // this tuner before that manager.
    m_optionsTuner = QSharedPointer<DownloadOptionsTuner>::create(m_defaultDownloadOptionsManager);
    finalBuilder->setOptionsTuner(m_optionsTuner);
    // The monitor is on while an allowed network is present. The inverter turns that round, so
    // this manager is given a switch that is on when there is none, and it acts on the same
    // builder the downloads manager uses.
    m_queryMinimalModeManager = makeTrackedQObject<AbstractDownloadsQueryMinimalModeManager>(
        makeTrackedQObject<QtToggleSwitchInverterObject>(m_usingAllowedNetworkMonitor), finalBuilder);
    // Receives the same id counter as m_buildAndAdd. Both must share it, or downloads created by
    // the two routes could be given equal ids.
    m_createHelper = makeTrackedQObject<AbstractDownloadsCreateHelper>(nextDownloadId, modulesTools, m_urlChecker);

    const auto tagDefinitions = makeTrackedQObject<QtTagsManager>(db);
    tagDefinitions->setLaterWrites(m_sqlSerializer);
    const auto userTagsManager = makeTrackedQObject<DownloadsUserTagsManager>(tagDefinitions, db);
    userTagsManager->setLaterWrites(m_sqlSerializer);
    // The receiver is a local pointer, yet the connection needs no cleanup: Qt removes it when
    // either end is destroyed. It lets the user tags follow the removal of downloads. The built-in
    // tags manager needs no such line here because it is given m_infosKeeper itself.
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, userTagsManager.data(),
            &DownloadsUserTagsManager::onDownloadsRemoved);
    const auto builtInTagsManager = makeTrackedQObject<DownloadsBuiltInTagsManager>(m_infosKeeper);
    // Merges the user's tags and the built-in ones behind one interface. userTagsManager is passed
    // twice, as a member of the list and again on its own, so the composite can tell it apart from
    // the built-in member.
    m_tagsManager = makeTrackedQObject<DownloadsCompositeTagsManager>(
        QList<DownloadsCompositeTagsManager::Member> {userTagsManager, builtInTagsManager}, userTagsManager);
    // The keeper is the shared data, the serializer ties it to the database and the manager
    // combines it with the tags. The keeper has to exist first because the other two, and the
    // post-build logics below, all take it.
    m_tagsDetailsKeeper = makeTrackedQObject<DownloadsTagsDetailsKeeper>();
    m_tagsDetailsSerializer = makeTrackedQObject<DownloadsTagsDetailsSqlSerializer>(db, m_tagsDetailsKeeper, m_pathsMapper);
    m_tagsDetailsSerializer->setLaterWrites(m_sqlSerializer);
    m_tagsDetailsManager = makeTrackedQObject<DownloadsTagsDetailsManager>(m_tagsDetailsKeeper, m_tagsManager);
    const auto postBuildLogics = makeTrackedQObject<AbstractPersistentFinalDownloadPostBuildLogics>(
        finalBuilder, m_tagsManager, m_tagsDetailsKeeper, m_folderMacrosExpander, m_persistentInfoTuner);

    // The set of live download objects, shared by the manager, the file-exists logics, the full
    // locker, network usage, error reports and previews. It has to be one instance, or these would
    // look at different downloads than the manager runs. It is created before the manager, which
    // also needs the file-exists object built on it.
    const auto pack = makeTrackedQObject<AbstractDownloadsPack>(0);
    m_fileExistsActionRequiredManager = makeTrackedQObject<AbstractDownloadsFileExistsActionRequiredManager>(pack, 80);
    m_downloadsManager = makeTrackedQObject<AbstractDownloadsManager>(
        pack, modulesTools, m_sqlSerializer, m_infosKeeper, m_runTimeInfosKeeper, finalBuilder, m_fileOpsThreadsManager,
        m_authManager, m_ignoreSslCertsErrorsManager, m_persistentLocksManager, m_createHelper, postBuildLogics,
        m_fileExistsActionRequiredManager);
    // Keeps a new download from taking the id of a stored one. If the highest stored id is 57 and
    // the counter stands at 40, the counter is raised above 57, so 41 to 57 are not handed out
    // again. It must run once the records are in m_infosKeeper, since maxId sees only those, and
    // before anything new is added. Without a counter there is nothing to raise.
    if (nextDownloadId)
        raiseDownloadIdCounterAbove(*nextDownloadId, m_infosKeeper->maxId());
    // From here until the matching call near the end the manager takes no commands. The scheduler,
    // the automatic start and the retry logic are created in between and already hold the manager,
    // and a command from one of them would otherwise run against a half-built graph. A return
    // added between the two calls would leave the manager blocked.
    m_downloadsManager->setCommandsBlocked(true);
    if (m_downloadsModules) {
        // Running downloads may be using code from the modules, so they are told to stop before
        // the modules are unloaded. The connection is skipped when the module works without any.
        connect(m_downloadsModules.data(), &AbstractDownloadsModules::aboutToUnloadModules, m_downloadsManager.data(),
                &AbstractDownloadsManager::deanimateModulesDownloadsAsap);
    }

    // The locker keeps this callback, so a strong pointer inside it would keep the manager alive
    // after the module had released it. With the weak one, a call that comes after the manager has
    // gone returns false instead of touching it.
    const QWeakPointer<AbstractDownloadsManager> weakManager = m_downloadsManager;
    m_fullLocker = makeTrackedQObject<AbstractDownloadsFullLocker>(m_persistentLocksManager, pack, [weakManager](qint64 id) {
        const auto manager = weakManager.toStrongRef();
        return manager && manager->deanimateDownload(id);
    });
    const auto prioritiesTracker = makeTrackedQObject<AbstractDownloadsPrioritiesTracker>(
        m_infosKeeper, makeTrackedQObject<DownloadNetworkPriorityRule>());
    m_networkUsageManager = makeTrackedQObject<AbstractDownloadsNetworkUsageManager>(pack, prioritiesTracker, m_speedTracker);
    // Takes both the keeper and the manager, so that changes to download records pass through one
    // object. The scheduler, the finish logics and the child downloads chief use it.
    m_infosChanger = makeTrackedQObject<DownloadsManagerDownloadsInfosChanger>(m_infosKeeper, m_downloadsManager);
    // Created before the scheduler, and tied to the records keeper that the sorted list has been
    // using since it was built.
    m_scheduleRecordsSerializer = makeTrackedQObject<AbstractDownloadsScheduleRecordsSerializer>(db, m_scheduleRecordsKeeper);
    m_scheduleRecordsSerializer->setLaterWrites(m_sqlSerializer);
    m_scheduler = makeTrackedQObject<AbstractDownloadsScheduler>(m_scheduleRecordsKeeper, m_infosChanger,
                                                                 m_downloadsManager, m_infosKeeper);
    // Optional: without a scheduler for starting the application the member stays null. Resetting
    // a null shared pointer does nothing, so the release needs no matching test.
    if (m_appStartScheduler) {
        m_appStartSchedulerByDownloadsScheduler = makeTrackedQObject<AppStartSchedulerByDownloadsScheduler>(
            m_appStartScheduler,
            makeTrackedQObject<AbstractDownloadsScheduleRecordsClosestGoOffTimeCalculator>(m_scheduleRecordsKeeper));
    }
    m_onFinishedLogics = makeTrackedQObject<AbstractDownloadsOnFinishedLogics>(
        m_infosKeeper, m_downloadsTracker, m_infosChanger, m_scheduleRecordsKeeper, m_fileOpsThreadsManager);
    m_onRemoteResourceChangedLogics =
        makeTrackedQObject<AbstractDownloadsOnRemoteResourceChangedLogics>(m_infosFlagsTracker, m_downloadsManager);
    // The last argument is an empty pointer when there are no downloads modules, so the manager
    // has to cope without a modules keeper.
    m_autoStartManager = makeTrackedQObject<AbstractDownloadsAutoStartManager>(
        m_downloadsManager, m_infosKeeper, m_sortedInfos, m_runTimeInfosKeeper, m_infosFlagsTracker,
        m_runTimeInfosFlagsTracker, m_persistentLocksManager, m_speedTracker, m_totalSpeedTracker,
        m_forbiddenStoragesManager,
        m_downloadsModules ? m_downloadsModules->keeper() : QSharedPointer<AbstractDownloadsModulesKeeper>());
    // The information queries share the connection limits with the transfers.
    finalBuilder->setQuerySlots(m_autoStartManager);
    // A chain of three: the files remover is used by the remove helper, which is used by the
    // topmost logics. The retries, the merging, the child downloads and the automatic remover are
    // all built on the topmost logics, so this must stay above them.
    m_filesRemover = makeTrackedQObject<AbstractDownloadsFilesRemover>(m_fileOpsThreadsManager);
    m_removeHelper = makeTrackedQObject<AbstractDownloadsRemoveHelper>(m_infosKeeper, m_runTimeInfosKeeper, m_filesRemover);
    m_topmostLogics = makeTrackedQObject<AbstractDownloadsTopmostLogics>(m_infosKeeper, m_downloadsManager,
                                                                         m_autoStartManager, m_removeHelper);
    // The chief is held weakly. When it has gone, the topmost logics are simply left without a
    // passwords keeper.
    if (const auto chief = m_networkAccessChief.toStrongRef())
        m_topmostLogics->setPasswordsKeeper(chief->passwordsKeeper());
    m_autoRetryManager = makeTrackedQObject<AbstractDownloadsAutoRetryManager>(db, m_topmostLogics, m_infosKeeper,
                                                                               m_runTimeInfosKeeper);
    m_autoRetryManager->setLaterWrites(m_sqlSerializer);
    // The second retry manager depends on knowing when the application last shut down, so it
    // exists only when that information is supplied. The first one is created either way.
    if (m_lastShutDownTimeManager) {
        m_autoRetryManager2 = makeTrackedQObject<AbstractDownloadsAutoRetryManager2>(
            m_lastShutDownTimeManager, m_topmostLogics, m_infosKeeper, m_downloadsTracker);
    }
    m_autoStartPreventer = makeTrackedQObject<AbstractDownloadsAutoStartPreventer>(m_downloadsManager, m_autoStartManager,
                                                                                   m_autoRetryManager);
    // Holds automatic start back for the rest of the build. The matching setEnabled(false) is the
    // last statement, so adding the switches and creating the remaining services cannot set
    // downloads going.
    m_autoStartPreventer->setEnabled(true);
    // The switch must be on to prevent a start, while the monitor is on when things are well,
    // hence the inverter. With no allowed network the monitor is off, the switch is on, and
    // automatic start is held back with this reason code.
    m_autoStartPreventer->addPreventingSwitch(
        makeTrackedQObject<QtToggleSwitchInverterObject>(m_usingAllowedNetworkMonitor),
        AbstractDownloadsUi::AspcNoAllowedNetworkInterfaceFound);
    // Offline, downloads from this machine or the private network still start.
    m_autoStartPreventer->addNetworkPreventingSwitch(
        makeTrackedQObject<QtToggleSwitchInverterObject>(m_networkOnlineStateMonitor), AbstractDownloadsUi::AspcNotOnline);
    m_postFinishedTasksAutoStartPreventer =
        makeTrackedQObject<AbstractDownloadsPostFinishedTasksAutoStartPreventer>(m_autoStartManager);
    // No inverter here, unlike the network switches: the setting itself says "disable", so on
    // already means prevent.
    m_postFinishedTasksAutoStartPreventer->addPreventingSwitch(makeTrackedQObject<QtAppSettingIsSwitchedOnObject>(
        settings, DmCoreSettingsKeys::name(DmCoreSettings::DisablePostFinishedTasks)));
    m_resetDownloadsOnNetworkChangeManager = makeTrackedQObject<ResetDownloadsOnNetworkChangeManager>(
        m_downloadsManager, m_autoStartManager, networkInformation);
    // Receives the same pre-build tuner as the builder, along with the uuids manager, so both have
    // to exist by now.
    m_childDownloadsManagersChief = makeTrackedQObject<ChildDownloadsManagersChief>(
        m_downloadsManager, m_infosKeeper, m_infosChanger, m_topmostLogics, m_preBuildTuner, m_uuidsManager);

    m_alreadyExistsChecker =
        makeTrackedQObject<AbstractDownloadAlreadyExistsChecker>(m_infosKeeper, m_runTimeInfosKeeper);
    const auto alreadyExistsChecker = m_alreadyExistsChecker;
    m_mergeOptionsChooser = makeTrackedQObject<UnitedDownloadsMergeOptionsChooser>();
    m_mergeManager = makeTrackedQObject<AbstractDownloadsMergeManager>(m_infosKeeper, m_downloadsManager,
                                                                       m_mergeOptionsChooser, m_topmostLogics, 0);
    // A store over the database, wrapped by the flags manager that the check manager receives. The
    // check manager is a local shared by the late check, m_buildAndAdd and the settings applier,
    // so one configured instance answers for duplicates on each of these routes.
    const auto miscFlags = QSharedPointer<DownloadsMiscFlagsSqlStore>::create(db);
    miscFlags->setLaterWrites(m_sqlSerializer);
    const auto checkManager = makeTrackedQObject<AbstractDownloadAlreadyExistsCheckManager>(
        alreadyExistsChecker, m_mergeManager, makeTrackedQObject<AbstractDownloadsMiscFlagsManager>(miscFlags, m_infosKeeper));
    m_alreadyExistsLateCheckManager = makeTrackedQObject<AbstractDownloadsAlreadyExistsLateCheckManager>(
        checkManager, m_downloadsManager, finalBuilder);
    m_batchDownloadsHelper = makeTrackedQObject<BatchDownloadsHelper>(m_infosKeeper);
    // The entry point for new downloads: it joins the id counter, the create helper, the builder,
    // the duplicate check and the manager. It comes this late because it needs all of them, and
    // analytics and error reports in turn need it.
    m_buildAndAdd = makeTrackedQObject<AbstractDownloadBuildAndAdd>(nextDownloadId, m_createHelper, finalBuilder,
                                                                    m_downloadsManager, checkManager,
                                                                    m_batchDownloadsHelper, m_scheduleRecordsKeeper,
                                                                    postBuildLogics);
    // Links handed over one by one share a write of their records; the
    // first after a quiet spell goes at once.
    m_buildAndAdd->setAddBatchWindowMs(100);
    m_downloadsAnalytics = makeTrackedQObject<DmCoreDownloadsAnalytics>(m_analytics, m_buildAndAdd, m_infosKeeper,
                                                                        m_smartDownloadsTracker);
    m_miscDefaultsForNewDownloads = makeTrackedQObject<MiscDefaultsForNewDownloads>();
    m_miscDefaultsManager =
        makeTrackedQObject<DownloadsMiscDefaultsManager>(m_miscDefaultsForNewDownloads, m_scheduleRecordsKeeper);
    // The defaults have to be filled in before the downloads are added. A direct connection does
    // this, as the slot finishes before the emitting code goes on; a queued one would run too
    // late.
    connect(m_buildAndAdd.data(), &AbstractDownloadBuildAndAdd::downloadsToBeAdded, m_miscDefaultsManager.data(),
            &DownloadsMiscDefaultsManager::onBeforeAddDownloads);

    // Reports carry download addresses and errors: never in the clear to another machine.
    if (DownloadsErrorsReportsAsHttpPostJsonManager::isEndpointAcceptable(m_errorsReportUrl)) {
        // When the address is refused, this member stays null and no reports are sent. The
        // last-errors keeper exists only for the reports, so it is created inside this branch and
        // given to nobody else.
        m_errorsReportsManager = makeTrackedQObject<DownloadsErrorsReportsAsHttpPostJsonManager>(
            m_errorsReportUrl, pack, m_infosKeeper, modulesTools, m_buildAndAdd, m_systemDefaultUserAgentManager,
            makeTrackedQObject<DownloadsLastErrorsKeeper>(m_downloadsTracker, m_infosKeeper));
        // Passes the notice on to the module's own listeners, so they need not know about the
        // reports manager, which may not exist.
        connect(m_errorsReportsManager.data(), &DownloadsErrorsReportsAsHttpPostJsonManager::aboutToSendReport, this,
                &DmCoreDownloadsModule::aboutToSendDownloadErrorReport);
    }
    m_withMissingFilesManager = makeTrackedQObject<AbstractDownloadsWithMissingFilesManager>(
        m_infosKeeper, m_runTimeInfosKeeper, m_runTimeInfosFlagsTracker, m_downloadsManager, db);
    m_motwSetter =
        makeTrackedQObject<FinishedDownloadsMotwSetter>(m_infosKeeper, m_downloadsTracker, m_fileOpsThreadsManager);
    m_finishedDownloadsAutomaticRemover = makeTrackedQObject<FinishedDownloadsAutomaticRemover>(
        m_infosKeeper, m_downloadsTracker, m_topmostLogics, m_miscData);
    // Without a sleep preventer the member stays null and goes to the settings applier in that
    // state.
    if (m_osSleepPreventer) {
        m_osAutoSleepPrevent = makeTrackedQObject<AbstractDownloadsOsAutoSleepPrevent>(
            m_osSleepPreventer, m_downloadsTracker, m_scheduleRecordsKeeper, QString());
    }
    // Comes after the objects it configures, since it takes them as arguments. Three of those may
    // be null: the network access chief, the modules keeper and the sleep prevention. Code in the
    // applier has to test for them.
    m_settingsApply = makeTrackedQObject<DmCoreDownloadsSettingsApply>(
        settings, m_networkAccessChief.toStrongRef(), m_downloadsManager, m_autoStartManager,
        m_usingAllowedNetworkMonitor, m_withMissingFilesManager, checkManager, m_osAutoSleepPrevent,
        m_networkUsageManager, m_finishedDownloadsAutomaticRemover, m_onRemoteResourceChangedLogics,
        m_autoStartPreventer, m_onFinishedLogics,
        m_downloadsModules ? m_downloadsModules->keeper() : QSharedPointer<AbstractDownloadsModulesKeeper>(),
        m_miscDefaultsForNewDownloads, finalBuilder, m_preBuildTuner, m_motwSetter, m_unacceptablySlowDownloadsTracker);
    // Created ahead of the battery and network status logics because both are given it, and the
    // release drops it after them.
    m_autoShutdownPreventer = makeTrackedQObject<DmCoreAutoShutdownPreventer>(m_downloadsManager);
    // The keeper holds the data, the serializer links it to the database and the manager works on
    // it. The serializer is created before the manager, and the release undoes the three in
    // reverse.
    m_previewsInfosKeeper = makeTrackedQObject<AbstractDownloadsPreviewsInfosKeeper>();
    m_previewsInfosSerializer =
        makeTrackedQObject<AbstractDownloadsPreviewsInfosSerializerInSqlDb>(m_previewsInfosKeeper, db);
    m_previewsInfosSerializer->setLaterWrites(m_sqlSerializer);
    m_previewsManager = makeTrackedQObject<AbstractDownloadsPreviewsManager>(
        m_iconSize, m_previewSize, m_itemsPreviewsKeeper, m_infosKeeper, pack, m_downloadsTracker,
        m_previewsInfosKeeper, m_downloadsFactory, m_videoThumbnailExtractor);
    // The battery and network sources are both weak and optional. If one has gone, its logics are
    // not created, and the two preventers keep only the switches added above.
    if (const auto battery = m_batteryInfo.toStrongRef()) {
        m_batteryStatusLogics = makeTrackedQObject<DmCoreBatteryStatusLogics>(
            battery, m_autoShutdownPreventer, m_autoStartPreventer, m_postFinishedTasksAutoStartPreventer, settings);
    }
    if (const auto networkStatus = m_networkStatus.toStrongRef()) {
        m_networkStatusLogics = makeTrackedQObject<DmCoreNetworkStatusLogics>(
            networkStatus, m_autoShutdownPreventer, m_autoStartPreventer, m_postFinishedTasksAutoStartPreventer,
            settings);
    }
    // The automatic report keeper just below is built on this collector, so the two must stay in
    // this order.
    m_errorsEverCollector = makeTrackedQObject<DownloadsErrorsEverCollector>(m_infosKeeper, m_downloadsTracker, m_miscData);
    m_errorsAutomaticReportKeeper =
        makeTrackedQObject<DownloadsErrorsAutomaticReportKeeper>(m_errorsEverCollector, m_miscData);
    m_fileSystemsAutomaticReportKeeper =
        makeTrackedQObject<DownloadsFileSystemsAutomaticReportKeeper>(m_miscData, m_infosKeeper, m_downloadsTracker);
    // Without a host check the lambda answers false for any address, as it tests the check before
    // calling it. The modules are passed weakly, so this object does not keep them loaded.
    m_nonDlThreadToolsRecord = QSharedPointer<DownloadsAddonRequirementChecker>::create(
        m_downloadsModules.toWeakRef(),
        [isServiceHost = m_serviceHostCheck](const QUrl& url) { return isServiceHost && isServiceHost(url); });
    // Gets only weak references, to the modules and to the record above. The record therefore
    // lives through its own member, which must be kept as long as these tools are in use.
    m_nonDlThreadTools = makeTrackedQObject<AbstractDownloadsNonDlThreadTools>(m_downloadsModules.toWeakRef(),
                                                                               m_nonDlThreadToolsRecord.toWeakRef());

    // Notifications come back while commands are still blocked, so listeners hear of the merged
    // start-up changes before anything can act on the manager.
    m_runTimeInfosKeeper->resumeNotifications();
    m_downloadsManager->setCommandsBlocked(false);
    // The order of these two calls matters. With m_autoStartHeldAtStart true, the hold is in place
    // before the build's own prevention ends, so there is no gap in which downloads could start.
    // With false nothing is held, and the next line ends the prevention.
    m_autoStartPreventer->setHeld(m_autoStartHeldAtStart);
    m_autoStartPreventer->setEnabled(false);
}

// Consumers first, the manager and its services next, keepers and trackers last.
void DmCoreDownloadsModule::releaseMembers()
{
    // A reset gives up only the module's reference; an object is destroyed when its last holder
    // lets go. Dropping holders before what they hold lets the objects really end along the way.
    // These tools go before the record they refer to weakly.
    m_nonDlThreadTools.reset();
    m_nonDlThreadToolsRecord.reset();
    m_fileSystemsAutomaticReportKeeper.reset();
    // The report keeper was built on the collector, so it goes first.
    m_errorsAutomaticReportKeeper.reset();
    m_errorsEverCollector.reset();
    // Both status logics were given the shutdown preventer and the two automatic start preventers,
    // so they are released before all three.
    m_networkStatusLogics.reset();
    m_batteryStatusLogics.reset();
    m_previewsManager.reset();
    m_previewsInfosSerializer.reset();
    m_previewsInfosKeeper.reset();
    m_autoShutdownPreventer.reset();
    // Has been handed much of the graph, from the manager down to the tuners. It goes early, as
    // any strong references it keeps would hold up the resets below.
    m_settingsApply.reset();
    m_osAutoSleepPrevent.reset();
    m_finishedDownloadsAutomaticRemover.reset();
    m_motwSetter.reset();
    m_withMissingFilesManager.reset();
    m_errorsReportsManager.reset();
    m_miscDefaultsManager.reset();
    m_miscDefaultsForNewDownloads.reset();
    m_downloadsAnalytics.reset();
    // Goes after analytics, which listens to it, and before the batch helper, the late check's
    // companions and the manager that it was built with.
    m_buildAndAdd.reset();
    m_batchDownloadsHelper.reset();
    m_alreadyExistsLateCheckManager.reset();
    m_mergeManager.reset();
    m_mergeOptionsChooser.reset();
    m_childDownloadsManagersChief.reset();
    m_resetDownloadsOnNetworkChangeManager.reset();
    m_postFinishedTasksAutoStartPreventer.reset();
    // This preventer was built on both the retry manager and the automatic start manager, so it
    // leaves before either. The retry managers then go before the topmost logics, and those before
    // the remove helper and the files remover, undoing the chain in reverse.
    m_autoStartPreventer.reset();
    m_autoRetryManager2.reset();
    m_autoRetryManager.reset();
    m_topmostLogics.reset();
    m_removeHelper.reset();
    m_filesRemover.reset();
    m_autoStartManager.reset();
    m_onRemoteResourceChangedLogics.reset();
    m_onFinishedLogics.reset();

    m_appStartSchedulerByDownloadsScheduler.reset();
    m_scheduler.reset();
    m_scheduleRecordsSerializer.reset();
    // The sorted list was built with this keeper too and is released much later, so the object may
    // outlast this line.
    m_scheduleRecordsKeeper.reset();
    m_infosChanger.reset();
    m_networkUsageManager.reset();
    // Its callback refers to the manager weakly, so the locker neither delays the manager's end on
    // the next line nor breaks if it is still held elsewhere.
    m_fullLocker.reset();
    // By now the module has let go of the services that were built on the manager. What follows is
    // mostly what the manager itself was given, so it has to go first.
    m_downloadsManager.reset();
    m_fileExistsActionRequiredManager.reset();
    m_tagsDetailsManager.reset();
    m_tagsDetailsSerializer.reset();
    m_tagsDetailsKeeper.reset();
    m_tagsManager.reset();
    m_createHelper.reset();
    m_queryMinimalModeManager.reset();
    m_optionsTuner.reset();
    // The saver works through the serializer, so it is released before it.
    m_autoSaver.reset();
    m_sqlSerializer.reset();
    m_ignoreSslCertsErrorsManager.reset();
    m_authManager.reset();
    m_mtOpsHelper.reset();
    m_locksRunTimeInfosUpdater.reset();
    m_isAutoStartAllowedManager.reset();
    // Goes after the three objects just above, which were all built with it.
    m_persistentLocksManager.reset();
    m_unacceptablySlowDownloadsTracker.reset();
    m_totalSpeedTracker.reset();
    m_speedTracker.reset();
    m_expiredDownloadsManager.reset();
    m_smartDownloadsTracker.reset();
    m_failedDownloadsTracker.reset();
    // Without a host check this and m_downloadsTracker point to the same object. The first reset
    // then leaves the tracker alive and the second drops the module's last reference; with a
    // check, they release two separate trackers.
    m_filteredDownloadsTracker.reset();
    m_downloadsTracker.reset();
    m_startedByUserManager.reset();
    m_runTimeInfosFlagsTracker.reset();
    m_infosFlagsTracker.reset();
    m_runtimeStoragesManager.reset();
    m_summInfoManager.reset();
    m_uuidsManager.reset();
    m_infos3Updater.reset();
    m_infos3Keeper.reset();
    m_runTimeInfosKeeper.reset();
    m_sortedInfos.reset();
    // Comes after the other keepers and the trackers because they were built on it or follow its
    // removal signal.
    m_infosKeeper.reset();
    // One of its tuners was given the folder macros expander, so the complex tuner is dropped
    // before the expander on the last line.
    m_persistentInfoTuner.reset();
    m_preBuildTuner.reset();
    m_defaultDownloadOptionsManager.reset();
    m_trafficUsageModesSettings.reset();
    // The two monitors feed the inverters used by the preventers and the minimal query mode, all
    // of which have been released above.
    m_networkOnlineStateMonitor.reset();
    m_usingAllowedNetworkMonitor.reset();
    m_folderMacrosExpander.reset();
}
