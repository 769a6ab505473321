/*
 * Builds and tears down two submodules in stages, driven by the base class's start and stop hooks.
 * The start creates the downloads module from the stored dependencies; once that has started
 * without failure, the disk tasks module is made from it and queued as the next one. When that one
 * has started too, the results of its ffmpeg converter are wired to the updater owned by the
 * downloads module. The order matters, because each stage reads objects out of the module before
 * it. The stop clears the module list first and then lets go of the two modules, the dependent one
 * before the one it uses.
 */
#include "engine/dmcoremodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoreneedstoragesperiodicrefreshtoggleswitchobject.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadfilesffmpegconverter.h"
#include "inet/qt/download/services/abstractdownloadpersistentinfos3updater.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qtapplogstream.h"

namespace {

// Copies the converter's result into the record types the updater takes, key by key and with the
// files in their order. A key whose file list is empty still gets an entry: key A with two files
// and key B with none give two records, one of two items and one empty.
DownloadFilesConvertResults convertedFilesRecords(const AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult& result)
{
    DownloadFilesConvertResults records;
    for (auto it = result.results.cbegin(); it != result.results.cend(); ++it) {
        // The operator[] inserts the entry at once, which is what keeps keys without files. The
        // reference stays good through the inner loop because nothing else is inserted into
        // records meanwhile.
        QList<DownloadFileConvertResult>& files = records[it.key()];
        for (const auto& file : it.value())
            files.append({file.fileIndex, file.sourcePath, file.destinationPath, file.error});
    }
    return records;
}

} // namespace

// Only stores the dependencies; no submodule exists until initializeSelfBefore(true). The
// initializers stand in the order of the members in the header, which is the order C++ runs them
// in, so a new member belongs at the same place in both.
DmCoreModule::DmCoreModule(
    QString appFolderName, QString appDisplayName, QWeakPointer<MultiThreadedSqlDatabaseManager> db,
    QWeakPointer<QtAppAbstractSettingsManager> settings, QWeakPointer<IdCounter> nextDownloadId,
    QWeakPointer<AbstractDownloadsModulesTools> modulesTools, QWeakPointer<AbstractNetworkAccessChief> networkAccessChief,
    QWeakPointer<QtNetworkInformation> networkInformation, QSharedPointer<QtOsAutomaticSleepPrevent> osSleepPreventer,
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> ignoreSslErrorsRequestor,
    QWeakPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
    QWeakPointer<ItemsPreviewsKeeperInSqlDb> itemsPreviewsKeeper, QWeakPointer<DownloadsSimpleFactory> downloadsFactory,
    QWeakPointer<QtFfmpegManager> ffmpegManager, QWeakPointer<QtFfmpegVideoFileThumbnailExtractor2> videoThumbnailExtractor,
    QWeakPointer<QtAbstractBatteryInfo> batteryInfo, QWeakPointer<QtAbstractNetworkStatus> networkStatus,
    QWeakPointer<QtMountedStoragesRefresher> storagesRefresher, QSize iconSize, QSize previewSize,
    QSharedPointer<QtKnownAntivirusesManager> knownAntivirusesManager,
    QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
    QSharedPointer<AbstractCustomProtocolUrlTranslator> customProtocolUrlTranslator,
    QSharedPointer<PortablePathsMapper> pathsMapper, QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager,
    QUrl errorsReportUrl, QSharedPointer<QtStoragesMonitor> storagesMonitor,
    QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher,
    QWeakPointer<QtNetworkOnlineStateForcedChecker> onlineStateForcedChecker,
    QSharedPointer<QtForbiddenStoragesManager> forbiddenStoragesManager, QSharedPointer<AbstractUrlChecker> urlChecker,
    QSharedPointer<AbstractDownloadsModules> downloadsModules, QWeakPointer<QtAbstractAnalytics> analytics,
    QSharedPointer<QtAppMiscDataKeeper> miscData,
    QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgentManager, QObject* parent)
    : QtAbstractComplexModule(parent),
      m_appFolderName(std::move(appFolderName)),
      m_appDisplayName(std::move(appDisplayName)),
      m_db(std::move(db)),
      m_settings(std::move(settings)),
      m_nextDownloadId(std::move(nextDownloadId)),
      m_modulesTools(std::move(modulesTools)),
      m_networkAccessChief(std::move(networkAccessChief)),
      m_networkInformation(std::move(networkInformation)),
      m_osSleepPreventer(std::move(osSleepPreventer)),
      m_networkAuthRequestor(std::move(networkAuthRequestor)),
      m_ignoreSslErrorsRequestor(std::move(ignoreSslErrorsRequestor)),
      m_fileOpsThreadsManager(std::move(fileOpsThreadsManager)),
      m_itemsPreviewsKeeper(std::move(itemsPreviewsKeeper)),
      m_downloadsFactory(std::move(downloadsFactory)),
      m_ffmpegManager(std::move(ffmpegManager)),
      m_videoThumbnailExtractor(std::move(videoThumbnailExtractor)),
      m_batteryInfo(std::move(batteryInfo)),
      m_networkStatus(std::move(networkStatus)),
      m_storagesRefresher(std::move(storagesRefresher)),
      m_iconSize(iconSize),
      m_previewSize(previewSize),
      m_knownAntivirusesManager(std::move(knownAntivirusesManager)),
      m_appStartScheduler(std::move(appStartScheduler)),
      m_customProtocolUrlTranslator(std::move(customProtocolUrlTranslator)),
      m_pathsMapper(std::move(pathsMapper)),
      m_lastShutDownTimeManager(std::move(lastShutDownTimeManager)),
      m_errorsReportUrl(std::move(errorsReportUrl)),
      m_storagesMonitor(std::move(storagesMonitor)),
      m_fileSystemWatcher(std::move(fileSystemWatcher)),
      m_onlineStateForcedChecker(std::move(onlineStateForcedChecker)),
      m_forbiddenStoragesManager(std::move(forbiddenStoragesManager)),
      m_urlChecker(std::move(urlChecker)),
      m_downloadsModules(std::move(downloadsModules)),
      m_analytics(std::move(analytics)),
      m_miscData(std::move(miscData)),
      m_systemDefaultUserAgentManager(std::move(systemDefaultUserAgentManager))
{
}

DmCoreModule::~DmCoreModule() = default;

// Runs for the start and for the stop. Only the start has work here; the stop passes through and
// does its work in initializeSelfAfter.
void DmCoreModule::initializeSelfBefore(bool init)
{
    OMX_LOG_DEFAULT << "[DmCoreModule]: initializeSelfBefore(" << int(init) << ") started";
    if (init) {
        // Four of the weak dependencies are turned into strong references at this moment, so one
        // whose owner has already gone arrives as null. The other weak ones are handed over still
        // weak.
        m_downloadsModule = makeTrackedQObject<DmCoreDownloadsModule>(
            m_db, m_settings, m_nextDownloadId, m_modulesTools, m_networkAccessChief, m_networkInformation,
            m_osSleepPreventer, m_networkAuthRequestor, m_ignoreSslErrorsRequestor, m_fileOpsThreadsManager.toStrongRef(),
            m_itemsPreviewsKeeper.toStrongRef(), m_downloadsFactory.toStrongRef(), m_videoThumbnailExtractor.toStrongRef(),
            m_batteryInfo, m_networkStatus, m_iconSize, m_previewSize, m_appStartScheduler,
            m_customProtocolUrlTranslator, m_pathsMapper, m_lastShutDownTimeManager, m_errorsReportUrl,
            m_onlineStateForcedChecker, m_forbiddenStoragesManager, m_storagesMonitor, m_urlChecker,
            m_downloadsModules, m_analytics, m_miscData, m_systemDefaultUserAgentManager);
        // Both settings are handed over before addModule, so the module has them before its own
        // start can begin. Values set on this object later reach only a module made by a later
        // start.
        m_downloadsModule->setServiceHostCheck(m_serviceHostCheck);
        m_downloadsModule->setAutoStartHeldAtStart(m_startPassesHeldAtStart);
        addModule(m_downloadsModule.data());
        // Signal to signal: the report's json pointer is passed on unchanged, so receivers of this
        // module's signal work on the same object as the downloads module.
        connect(m_downloadsModule.data(), &DmCoreDownloadsModule::aboutToSendDownloadErrorReport, this,
                &DmCoreModule::aboutToSendDownloadErrorReport);
    }
    OMX_LOG_DEFAULT << "[DmCoreModule]: initializeSelfBefore(" << int(init) << ") finished";
    // Reported in both directions, also when there was nothing to do, so that the base class
    // learns that this step has ended.
    onInitializeSelfBeforeFinished(init);
}

// Each module is checked on its own, since the disk tasks module does not exist until the
// downloads module has started, and neither exists after the stop.
void DmCoreModule::releaseStartPasses()
{
    // invokeMethod runs the call directly when the caller is in the module's thread and otherwise
    // queues it to that thread's event loop, so the release may come after this method has
    // returned.
    if (m_downloadsModule)
        QMetaObject::invokeMethod(m_downloadsModule.data(), &DmCoreDownloadsModule::releaseAutoStart);
    // A plain call, which runs in the caller's thread even though the module itself may have been
    // moved to a file-operations thread.
    if (m_miscDiskTasksModule)
        m_miscDiskTasksModule->releaseMissingFilesCheck();
}

// Extends the chain of modules while it is being started: the end of one module's start is the
// moment when the next can be built from it.
void DmCoreModule::onModuleInitializeRunning(bool running, bool initializing)
{
    // Not running while initializing means that a start has just ended, not a stop. The index
    // limit covers the two modules added by this class, and the pointer comparison below tells
    // which of them it is.
    if (!running && initializing && currentModuleIndex() < 2) {
        QtAbstractModule* current = currentModule();
        // After a failed start, or one that asks for exit, nothing more is built: if the downloads
        // module fails, m_miscDiskTasksModule stays null.
        if (!current->initFailed(true) && !current->needExit()) {
            if (current == m_downloadsModule.data())
                onDownloadsModuleStarted();
            else if (current == m_miscDiskTasksModule.data())
                onDiskTasksModuleStarted();
        }
    }
    // The base class is told last, so that a module added just above is already in its list when
    // it goes on.
    QtAbstractComplexModule::onModuleInitializeRunning(running, initializing);
}

// Reads m_downloadsTracker and passes on the downloads module itself, hence it waits for that
// module's start to end.
void DmCoreModule::onDownloadsModuleStarted()
{
    // The switch gets the tracker as a weak reference, so the refresher does not keep the tracker
    // alive after the stop. Without a refresher this is skipped and the start goes on.
    if (const auto refresher = m_storagesRefresher.toStrongRef()) {
        refresher->addNeedPeriodicRefreshSwitch(makeTrackedQObject<DmCoreNeedStoragesPeriodicRefreshToggleSwitchObject>(
            m_downloadsModule->m_downloadsTracker.toWeakRef()));
    }
    // It lives in a file-operations thread, so it is deleted there.
    m_miscDiskTasksModule = QSharedPointer<DmCoreMiscDiskTasksModule>(
        trackQObject(new DmCoreMiscDiskTasksModule(m_db, m_downloadsModule, m_appFolderName, m_appDisplayName,
                                                   m_fileOpsThreadsManager, m_ffmpegManager, m_settings.toStrongRef(),
                                                   m_knownAntivirusesManager, m_pathsMapper, m_storagesMonitor,
                                                   m_fileSystemWatcher)),
        &QObject::deleteLater);
    // Set while the module still lives in this thread and before it is added, so its start already
    // sees the flag.
    m_miscDiskTasksModule->setMissingFilesCheckHeldAtStart(m_startPassesHeldAtStart);
    // The move comes before addModule, so the module is started with its final thread. Qt moves an
    // object only from the thread it lives in and only if it has no parent. With no manager or no
    // thread the module stays in the current thread.
    if (const auto fileOps = m_fileOpsThreadsManager.toStrongRef()) {
        if (QThread* thread = fileOps->thread(QString()))
            m_miscDiskTasksModule->moveToThread(thread);
    }
    addModule(m_miscDiskTasksModule.data());
}

// The updater of converted files' records lives in the Network thread: the
// results arrive queued, in the record form it keeps.
void DmCoreModule::onDiskTasksModuleStarted()
{
    const auto converter = m_miscDiskTasksModule->m_ffmpegConverter;
    const QWeakPointer<AbstractDownloadPersistentInfos3Updater> updater = m_downloadsModule->m_infos3Updater;
    // Without either end there is nothing to connect; the modules still count as started.
    if (!converter || !updater)
        return;
    // A queued connection stores copies of the arguments, for which Qt must know the type at run
    // time; the name is the one the signal's parameter is written with.
    qRegisterMetaType<AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult>(
        "AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult");
    // The updater is the context object, so the lambda runs in the updater's thread and the
    // connection ends when the updater or the converter is destroyed.
    connect(converter.data(), &AbstractDownloadFilesFfmpegConverter::taskFinished, updater.toStrongRef().data(),
            [updater](int taskId, QString convertTaskName, AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult result) {
                // The lambda holds only a weak reference, so that the connection does not keep the
                // updater alive. The strong one taken here keeps it alive for the length of the
                // call.
                if (const auto u = updater.toStrongRef())
                    u->convertTaskFinished(taskId, convertTaskName, convertedFilesRecords(result));
            });
}

void DmCoreModule::initializeSelfAfter(bool init)
{
    OMX_LOG_DEFAULT << "[DmCoreModule]: initializeSelfAfter(" << int(init) << ") started";
    if (!init) {
        // The list was filled with plain pointers from data(), so it is emptied before the shared
        // pointers that own the modules are reset.
        clearModules();
        // Dropped first because it was built with a reference to the downloads module. Its deleter
        // is deleteLater, so the object itself goes when its own thread's event loop gets to it,
        // possibly after this method has returned.
        m_miscDiskTasksModule.reset();
        m_downloadsModule.reset();
    }
    OMX_LOG_DEFAULT << "[DmCoreModule]: initializeSelfAfter(" << int(init) << ") finished";
    onInitializeSelfAfterFinished(init);
}
