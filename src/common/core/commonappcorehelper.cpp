/*
 * Builds and owns the application's core services. The constructor settles the data folder, opens
 * the settings and prepares the feature list; the init methods then create the heavier services on
 * request, each pulling in what it depends on and returning early when its work is done.
 * releaseWorkers() drops these workers in a fixed order and clears their guards, so they can be
 * built again. Localization follows the settings manager through signals.
 */
#include "commonappcorehelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "appcommandline.h"
#include "appcoreconfig.h"
#include "appcoreinitstates.h"
#include "appdataaccesshelper.h"
#include "appdatafolderguard.h"
#include "appfeaturesmanager.h"
#include "applocalizationmanager.h"
#include "appmiscdata.h"
#include "applogmessagedialogs.h"
#include "appqsettings.h"
#include "appqsettingsinsystem.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "appusersgroupsmanager.h"
#include "appuuidmanager.h"
#include "os/power/qtoscomputershutdown.h"
#include "os/power/qtosautomaticsleepprevent.h"
#include "portableversionmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtsqldatabasebackupmanager.h"
#include "qt/db/sqldatabasevacuummgr.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"
#include "qt/misc/linuxfilesystemwatcher.h"
#include "qt/misc/qtappconfigbase.h"
#include "qt/misc/qtdenomanager.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/misc/qtpathenvvarmanager.h"
#include "qt/misc/qtpythonmanager.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qt/misc/shutdown/qtapplastshutdowntimemanager.h"
#include "qt/process/qtprocesssandboxmanager.h"
#include "qtapplogstream.h"
#include "urlchecker.h"

namespace {

const char* const kProductName = "Veltrane";

// A tracked object under another name than its class's.
template <class T>
QSharedPointer<T> trackedAs(T* object, const char* name)
{
    // Without a tracker instance the object is simply not registered; ownership is the same either
    // way.
    if (auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(object, name);
    return QSharedPointer<T>(object);
}

// For objects moved to a worker thread: deleted there, and waited for, so
// nothing of theirs runs after the owner let them go.
void deleteInOwnThread(QObject* object)
{
    QThread* thread = object ? object->thread() : nullptr;
    // A blocking queued call to the current thread would deadlock, and one to a stopped thread
    // would never be served, so both cases delete directly. A running thread must process events,
    // or the caller waits forever.
    if (!thread || thread == QThread::currentThread() || !thread->isRunning())
        delete object;
    else
        QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
}

} // namespace

CommonAppCoreHelper::CommonAppCoreHelper(const QDateTime& startTime, bool restarted, bool selfTest,
                                         bool wipeSelfTestData, QObject* parent)
    : CommonAppCoreHelper(startTime, restarted, selfTest, wipeSelfTestData, Environment(), parent)
{
}

// The order is fixed by dependencies: the self-test path goes into the portable version manager,
// that manager goes into the config, and the config names the data folder. When the guard refuses
// the folder, the constructor returns early, and the data access helper, settings, features
// manager and init states are not made. The refusal text must therefore be empty before methods
// that use them are called.
CommonAppCoreHelper::CommonAppCoreHelper(const QDateTime& startTime, bool restarted, bool selfTest,
                                         bool wipeSelfTestData, const Environment& environment, QObject* parent)
    : QObject(parent), m_startTime(startTime), m_restarted(restarted),
      m_programDir(environment.programDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : environment.programDir),
      m_dialogs(environment.dialogs ? environment.dialogs
                                    : QSharedPointer<AppMessageDialogs>(new AppLogMessageDialogs())),
      m_fileIconsMaker(environment.fileIcons)
{
    m_qsettingsInSystem = trackedAs(new AppQSettingsInSystem(), "QSettings");
    m_pathEnvVarManager = makeTrackedQObject<QtPathEnvVarManager>();
    m_urlChecker = QSharedPointer<UrlChecker>::create();
    m_baseConfig = QSharedPointer<QtAppConfigBase>::create();

    QString selfTestPath;
    if (selfTest) {
        // Taken from the base config, because m_config can only be made once the portable version
        // manager exists, and that one needs this path.
        QDir dir(m_baseConfig->localDataDir().filePath(QStringLiteral("SelfTestModeData")));
        selfTestPath = dir.absolutePath();
        if (!selfTestPath.isEmpty()) {
            m_selfTestMode = true;
            if (wipeSelfTestData && dir.exists())
                OMX_ASSERT(dir.removeRecursively());
        }
    }

    m_portableVersionManager = makeTrackedQObject<PortableVersionManager>(m_programDir, selfTestPath);
    m_config = QSharedPointer<AppCoreConfig>::create(m_baseConfig, m_portableVersionManager);
    const QDir dataDir = m_config->localDataDir();
    const bool portable = m_portableVersionManager->isPortable();
    // Nothing is made or changed in a folder the program must not use.
    m_dataFolderRefusal = AppDataFolderGuard::refusal(dataDir.absolutePath(), m_config->logsDir().absolutePath());
    if (!m_dataFolderRefusal.isEmpty())
        return;

    if (portable) {
        // Qt's QML engine reads this variable to place its compiled files, so it must be set
        // before an engine starts. Without it a portable run would leave its cache in the user's
        // cache folder. A data folder "/media/stick/data" gives
        // "/media/stick/data/cache/qmlcache".
        const QString cache = QDir(dataDir.filePath(QStringLiteral("cache/qmlcache"))).absolutePath();
        qputenv("QML_DISK_CACHE_PATH", cache.toLocal8Bit());
    }
    // Drops a value inherited from the parent process, so that neither this process nor the
    // children it starts see it.
    qunsetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH");

    m_dataAccessHelper = makeTrackedQObject<AppDataAccessHelper>(dataDir, m_portableVersionManager->pathsMapper());
    // Creates the data folder itself with any missing parents. It has to come before the entries
    // are tightened and settings.ini is opened inside it.
    dataDir.mkpath(QStringLiteral("."));
    m_tightenedEntries = AppDataFolderGuard::tighten(dataDir.absolutePath());
    m_qsettings = trackedAs(new AppQSettings(dataDir.filePath(QStringLiteral("settings.ini"))), "QSettings");
    // A self-test or portable run reads the services address of its own file.
    AppServicesAddress::setSettingsFilePath(m_qsettings->filePath());

    // The flag is set after the import, so a run that ends in between imports again at its next
    // start. A portable run never imports.
    if (!portable && !m_qsettings->appLegacyQSettingsImported()) {
        m_qsettings->importLegacySettings();
        m_qsettings->setAppLegacyQSettingsImported(true);
    }

    // Only the features known at this point; setLaunchMode() and initMisc() add further ones
    // later.
    m_featuresManager = makeTrackedQObject<AppFeaturesManager>();
    for (auto feature : {AppFeatures::CreatePortableVersion, AppFeatures::BT, AppFeatures::RemoteControlServer,
                         AppFeatures::RemoteControlClient, AppFeatures::Donate})
        m_featuresManager->addFeature(feature);

    m_initStates = QSharedPointer<AppCoreInitStates>::create();
}

CommonAppCoreHelper::~CommonAppCoreHelper()
{
    // The members go in reverse order of declaration; the database services
    // and the workers first, so nothing outlives the database manager.
    if (m_quickCheckThread) {
        // Deleting a QThread that is still running aborts the program. The wait has no time limit,
        // so a long check delays the shutdown.
        m_quickCheckThread->wait();
        delete m_quickCheckThread;
    }
    releaseWorkers();
}

void CommonAppCoreHelper::setLaunchMode(const AppLaunchMode& mode)
{
    m_launchMode = mode;
    // The features manager exists only if the constructor did not refuse the data folder.
    if (mode.runsBackend || mode.auxMode == 1)
        m_featuresManager->addFeature(AppFeatures::SelfTest);
}

void CommonAppCoreHelper::parseCommandLine()
{
    if (!m_commandLine)
        m_commandLine = makeTrackedQObject<AppCommandLine>(m_restarted);
}

void CommonAppCoreHelper::createLastShutDownTimeManager(int readOnly)
{
    // Does nothing until the misc data table exists, so an early call can be repeated. Once the
    // manager is made, a different readOnly value has no effect.
    if (!m_lastShutDownTimeManager && m_miscDataTable)
        m_lastShutDownTimeManager = makeTrackedQObject<QtAppLastShutDownTimeManager>(m_miscDataTable, readOnly != 0);
}

void CommonAppCoreHelper::createUuidIfRequired()
{
    if (m_uuidManager)
        m_uuidManager->createUuidIfRequired();
}

void CommonAppCoreHelper::initFileOpsThreadsManager(const QtTasksSpeedsTracker::RunningTask& task)
{
    if (m_fileOpsThreadsManager)
        return;
    auto scoped = task.startSubTask(QStringLiteral("FileOpsThreadsMgrInit"));
    m_fileOpsThreadsManager = makeTrackedQObject<QtFileOpsThreadsManager>(
            QSharedPointer<std::atomic<qint64>>::create(1), false, true);
}

void CommonAppCoreHelper::initStoragesProvider(const QtTasksSpeedsTracker::RunningTask& task)
{
    if (m_storagesProvider)
        return;
    auto scoped = task.startSubTask(QStringLiteral("StoragesProviderInit"));
    m_storagesProvider = makeTrackedQObject<QtMountedStoragesLimitedProvider>();
    m_storagesRefresher = makeTrackedQObject<QtMountedStoragesRefresher>();
    // Joins the two objects made above: each refresh signal makes the provider refresh its
    // storages.
    connect(m_storagesRefresher.data(), &QtMountedStoragesRefresher::refresh, m_storagesProvider.data(),
            &QtMountedStoragesLimitedProvider::refresh);
}

void CommonAppCoreHelper::initStoragesMonitor(const QtTasksSpeedsTracker::RunningTask& task)
{
    // Called before the guard, so the provider exists whichever init method a caller starts with.
    // initFileSystemWatcher() relies on this method in the same way, which makes a chain from
    // watcher to monitor to provider.
    initStoragesProvider(task);
    if (m_storagesMonitor)
        return;
    m_storagesMonitor = makeTrackedQObject<QtStoragesMonitor>(m_storagesProvider);
    m_forbiddenStoragesManager = makeTrackedQObject<QtForbiddenStoragesManager>();
}

void CommonAppCoreHelper::initFileSystemWatcher(const QtTasksSpeedsTracker::RunningTask& task)
{
    initStoragesMonitor(task);
    if (m_fileSystemWatcher)
        return;
    m_fileSystemWatcher = makeTrackedQObject<QtEasyFileSystemWatcher>(new LinuxFileSystemWatcher(), m_storagesMonitor,
                                                                      m_forbiddenStoragesManager);
}

// Prefers an ffmpeg beside the program, then one on PATH. With the program in "/opt/app" and
// ffmpeg only at "/usr/bin/ffmpeg" the result is "/usr/bin". If neither is found, the program's
// folder is returned all the same, so a result does not prove that ffmpeg is there.
QString CommonAppCoreHelper::ffmpegFolder() const
{
    if (QFileInfo(m_programDir.filePath(QStringLiteral("ffmpeg"))).isExecutable())
        return m_programDir.absolutePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return onPath.isEmpty() ? m_programDir.absolutePath() : QFileInfo(onPath).absolutePath();
}

void CommonAppCoreHelper::initFfmpeg(const QtTasksSpeedsTracker::RunningTask& task)
{
    if (m_ffmpegManager)
        return;
    auto scoped = task.startSubTask(QStringLiteral("FfmpegInit"));
    // The sandbox manager passed here is a null pointer, unlike the shared one the Python and Deno
    // managers get.
    m_ffmpegManager = makeTrackedQObject<QtFfmpegManager>(ffmpegFolder(), QStringLiteral("ffmpeg"),
                                                          QSharedPointer<QtProcessSandboxManager>());
    m_avMerger = makeTrackedQObject<QtFfmpegAvMerger>(m_ffmpegManager);
    // The extractors below are moved to a thread of this manager, so it must exist first. The new
    // RunningTask nests its timing under FfmpegInit.
    initFileOpsThreadsManager(QtTasksSpeedsTracker::RunningTask(task.tracker(), scoped.task()));
    // The custom deleter matters because these objects may live in a worker thread, where a plain
    // delete from here could run while they are handling an event.
    m_videoThumbnailExtractor = QSharedPointer<QtFfmpegVideoFileThumbnailExtractor>(
            trackQObject(new QtFfmpegVideoFileThumbnailExtractor(m_ffmpegManager)), deleteInOwnThread);
    m_videoThumbnailExtractor2 = QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2>(
            trackQObject(new QtFfmpegVideoFileThumbnailExtractor2(m_videoThumbnailExtractor)), deleteInOwnThread);
    // moveToThread() has to be called from the thread an object currently lives in, so it is done
    // here, right after creation. If there is no thread, the extractors stay in the creating
    // thread and are later deleted directly.
    if (QThread* thread = m_fileOpsThreadsManager->thread(QString())) {
        m_videoThumbnailExtractor->moveToThread(thread);
        m_videoThumbnailExtractor2->moveToThread(thread);
    }
}

void CommonAppCoreHelper::initSandboxManager()
{
    if (!m_sandboxManager)
        m_sandboxManager = makeTrackedQObject<QtProcessSandboxManager>(QString::fromLatin1(kProductName));
}

void CommonAppCoreHelper::initPythonManager()
{
    // Python and Deno share one sandbox manager; whichever is initialized first creates it.
    initSandboxManager();
    if (!m_pythonManager)
        m_pythonManager = makeTrackedQObject<QtPythonManager>(QString(), QStringList{QStringLiteral("python3")},
                                                              m_sandboxManager);
}

void CommonAppCoreHelper::initDenoManager()
{
    initSandboxManager();
    if (!m_denoManager)
        m_denoManager = makeTrackedQObject<QtDenoManager>(m_sandboxManager);
}

void CommonAppCoreHelper::initMisc(const QtTasksSpeedsTracker::RunningTask& task)
{
    // The MIME database stands for everything this method makes. releaseWorkers() must therefore
    // reset it together with the rest, or a later call would return without rebuilding the others.
    if (m_mimeDatabase)
        return;
    auto scoped = task.startSubTask(QStringLiteral("AppCoreMiscInit"));
    const QtTasksSpeedsTracker::RunningTask running(task.tracker(), scoped.task());
    {
        auto sub = running.startSubTask(QStringLiteral("MimeDbInit"));
        m_mimeDatabase = QSharedPointer<QMimeDatabase>::create();
    }
    m_sleepPreventer = makeTrackedQObject<QtOsAutomaticSleepPrevent>(QString::fromLatin1(kProductName));
    m_featuresManager->addFeature(AppFeatures::PreventOsAutoSleep);
    m_computerShutdown = makeTrackedQObject<QtOsComputerShutdown>();
    m_featuresManager->addFeature(AppFeatures::ComputerShutdown);
    {
        auto sub = running.startSubTask(QStringLiteral("KnownAvMgrInit"));
        m_knownAntivirusesManager = QSharedPointer<QtKnownAntivirusesManager>::create(true);
    }
}

void CommonAppCoreHelper::initItemsPreviews(const QtTasksSpeedsTracker::RunningTask& task)
{
    // Comes first because the icons maker below is handed the MIME database.
    initMisc(task);
    if (m_itemsPreviewsMade)
        return;
    // A flag is needed because no pointer can show that this ran: the icons maker is optional and
    // the database manager may be null. A database manager set after this point gets no previews
    // keeper until releaseWorkers() clears the flag and this method runs again.
    m_itemsPreviewsMade = true;
    auto scoped = task.startSubTask(QStringLiteral("ItemsPreviewsInit"));
    if (m_fileIconsMaker) {
        const QtTasksSpeedsTracker::RunningTask running(task.tracker(), scoped.task());
        auto sub = running.startSubTask(QStringLiteral("FileIconProviderInit"));
        // The server query helper has to exist by now for its sizes to be used; otherwise icons
        // are 32 x 32 and previews 336 x 198.
        const QSize iconSize = m_serverQueryHelper ? m_serverQueryHelper->iconSize() : QSize(32, 32);
        const QSize previewSize = m_serverQueryHelper ? m_serverQueryHelper->previewImageSize() : QSize(336, 198);
        const FileIcons made = m_fileIconsMaker(m_mimeDatabase, iconSize, previewSize);
        m_fileIconProvider = made.provider;
        m_filesAssociatedIcons = made.icons;
        m_filesAssociatedIconsAsPreviews = made.asPreviews;
    }
    if (m_databaseManager)
        m_itemsPreviewsKeeper = makeTrackedQObject<ItemsPreviewsKeeperInSqlDb>(m_databaseManager);
}

// Creates the whole set of workers under one timing task. A repeated call is cheap, since each
// step returns early when its objects exist.
void CommonAppCoreHelper::initWorkers(const QtTasksSpeedsTracker::RunningTask& parentTask)
{
    auto scoped = parentTask.startSubTask(QStringLiteral("AppCoreHelperWorkersInit"));
    const QtTasksSpeedsTracker::RunningTask task(parentTask.tracker(), scoped.task());
    initFileOpsThreadsManager(task);
    initStoragesProvider(task);
    initStoragesMonitor(task);
    initFileSystemWatcher(task);
    initFfmpeg(task);
    initPythonManager();
    initDenoManager();
    initItemsPreviews(task);
    // Returns at once here, since initItemsPreviews() has already run it.
    initMisc(task);
}

// Users go before what they were built from: the second thumbnail extractor before the first, Deno
// and Python before the sandbox manager, the merger before the ffmpeg manager, the watcher before
// the storages monitor. Each reset drops only this object's reference, so a copy held elsewhere
// keeps its object alive.
void CommonAppCoreHelper::releaseWorkers()
{
    m_knownAntivirusesManager.reset();
    m_videoThumbnailExtractor2.reset();
    m_videoThumbnailExtractor.reset();
    m_itemsPreviewsKeeper.reset();
    m_filesAssociatedIconsAsPreviews.reset();
    m_filesAssociatedIcons.reset();
    m_fileIconProvider.reset();
    // Cleared with the objects it stands for, so that initItemsPreviews() can make them again.
    m_itemsPreviewsMade = false;
    m_mimeDatabase.reset();
    m_avMerger.reset();
    m_denoManager.reset();
    m_pythonManager.reset();
    m_sandboxManager.reset();
    m_ffmpegManager.reset();
    m_fileSystemWatcher.reset();
    m_storagesRefresher.reset();
    m_storagesProvider.reset();
    m_forbiddenStoragesManager.reset();
    m_storagesMonitor.reset();
    // Must come after both thumbnail extractors, whose deleter hands the deletion to one of this
    // manager's threads while it still runs.
    m_fileOpsThreadsManager.reset();
    m_computerShutdown.reset();
    m_sleepPreventer.reset();
}

void CommonAppCoreHelper::initLocalization()
{
    // The guard keeps the signals from being connected twice. The settings manager should exist at
    // the first call: a later call neither applies its locale nor makes the connections.
    if (!m_localizationManager) {
        m_localizationManager = makeTrackedQObject<AppLocalizationManager>(m_programDir);
        applyLocale();
        if (m_settingsManager) {
            const auto* settings = m_settingsManager.data();
            connect(settings, &QtAppAbstractSettingsManager::valuesChanged, this,
                    &CommonAppCoreHelper::reloadLocaleIfRequiredBySettings);
            connect(settings, &QtAppAbstractSettingsManager::allValuesChanged, this,
                    &CommonAppCoreHelper::reloadLocaleIfRequiredBySettings);
            connect(settings, &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                    &CommonAppCoreHelper::reloadLocaleIfRequiredBySettings);
        }
    }
    // Outside the guard, so calling this method again after the server query helper was made still
    // hands over the localization manager.
    if (m_serverQueryHelper)
        m_serverQueryHelper->setLocalizationManager(m_localizationManager);
}

void CommonAppCoreHelper::applyLocale()
{
    if (!m_localizationManager)
        return;
    // Remembers the value being applied, which reloadLocaleIfRequiredBySettings() compares with
    // later.
    if (m_settingsManager)
        m_settingsLocale = m_settingsManager->value(AppSettings::settingName(AppSettings::LocaleName));
    OMX_LOG_DEFAULT << "[CommonAppCoreHelper]: system locale: " << QLocale::system().name()
                    << "; settings locale: " << m_settingsLocale;
    // An empty setting means the system's locale, loaded only if there is a translation for it. A
    // locale named in the settings is loaded without that check.
    if (m_settingsLocale.isEmpty()) {
        if (m_localizationManager->hasTranslation(QLocale::system()))
            m_localizationManager->load(QLocale::system());
    } else {
        m_localizationManager->load(QLocale(m_settingsLocale));
    }
}

void CommonAppCoreHelper::reloadLocaleIfRequiredBySettings()
{
    if (!m_settingsManager)
        return;
    // The connected signals also report changes of other settings. Going from "" to "fr" applies
    // the locale; a later change elsewhere finds "fr" on both sides and does nothing.
    if (m_settingsManager->value(AppSettings::settingName(AppSettings::LocaleName)) != m_settingsLocale)
        applyLocale();
}

QString systemDownloadsFolder()
{
    // Qt only names the folder: it may not exist yet, and the result is empty when no location can
    // be determined.
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}
