#include <QtTest>
#include "coretestdialogs.h"
#include "coretesthome.h"

#include "appcoreconfig.h"
#include "appfeaturesmanager.h"
#include "appguicoreenvironment.h"
#include "applocalizationmanager.h"
#include "appqsettings.h"
#include "appservicesaddress.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "portableversionmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "qt/misc/qtappconfigbase.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"

// The core helper of a run on temporary XDG folders: its folders and
// environment, the start-up steps and the locale that follows the settings.
class TstCommonAppCoreHelper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void environmentOfNormalAndPortableRuns();
    void selfTestRestartWipesOnlyWithUi();
    void workersMadeOnceWithTimedSteps();
    void workersWithoutWindowsMakeNoIcons();
    void launchModeAddsSelfTestFeature();
    void localeFollowsTheSetting();
    void servicesAddressFromTheSettingsFile();

private:
    QSharedPointer<CommonAppCoreHelper> makeHelper(bool selfTest = false, bool wipe = false, bool withWindows = true);

    std::unique_ptr<QTemporaryDir> m_home;
    QString m_programDir;
};

namespace {

// The names of a task's children, in order.
QStringList helperTaskChildren(const QtTasksSpeedsTracker::TasksTree& task)
{
    QStringList names;
    for (const auto& child : task->children())
        names << child->value().name;
    return names;
}

// Every object of the start-up steps, to tell a second call's from the first's.
QList<const void*> helperWorkerObjects(const CommonAppCoreHelper& helper)
{
    return {helper.fileOpsThreadsManager().data(), helper.storagesProvider().data(),
            helper.storagesRefresher().data(), helper.storagesMonitor().data(),
            helper.forbiddenStoragesManager().data(), helper.fileSystemWatcher().data(),
            helper.ffmpegManager().data(), helper.avMerger().data(),
            helper.videoThumbnailExtractor().data(), helper.sandboxManager().data(),
            helper.pythonManager().data(), helper.denoManager().data(),
            helper.mimeDatabase().data(), helper.sleepPreventer().data(),
            helper.computerShutdown().data(), helper.knownAntivirusesManager().data(),
            helper.fileIconProvider().data(), helper.filesAssociatedIcons().data(),
            helper.filesAssociatedIconsAsPreviews().data(),
            helper.itemsPreviewsKeeper().data()};
}

} // namespace

QSharedPointer<CommonAppCoreHelper> TstCommonAppCoreHelper::makeHelper(bool selfTest, bool wipe, bool withWindows)
{
    CommonAppCoreHelper::Environment environment;
    environment.programDir = m_programDir;
    environment.dialogs = QSharedPointer<CoreTestDialogs>::create();
    return QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTimeUtc(), false, selfTest, wipe,
                                                       withWindows ? AppGuiCoreEnvironment::withWindows(environment)
                                                                   : environment);
}

void TstCommonAppCoreHelper::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    coreTestUseHome(m_home->path());
    m_programDir = m_home->filePath("program");
    QVERIFY(QDir().mkpath(m_programDir));
}

void TstCommonAppCoreHelper::cleanup()
{
    qunsetenv("QML_DISK_CACHE_PATH");
    AppServicesAddress::setSettingsFilePath(QString());
    m_home.reset();
}

void TstCommonAppCoreHelper::environmentOfNormalAndPortableRuns()
{
    qputenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH", "/inherited/plugins");
    qputenv("QML_DISK_CACHE_PATH", "/given/by/the/environment");
    {
        auto helper = makeHelper();
        QVERIFY(!qEnvironmentVariableIsSet("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH"));
        QCOMPARE(qgetenv("QML_DISK_CACHE_PATH"), QByteArray("/given/by/the/environment"));
        QVERIFY(!helper->portableVersionManager()->isPortable());
        QCOMPARE(helper->config()->localDataDir().absolutePath(), QtAppConfigBase().localDataDir().absolutePath());
        QCOMPARE(helper->qsettings()->filePath(), helper->config()->localDataDir().filePath("settings.ini"));
        QVERIFY(helper->qsettings()->appLegacyQSettingsImported());
        for (auto f : {AppFeatures::CreatePortableVersion, AppFeatures::BT, AppFeatures::RemoteControlServer,
                       AppFeatures::RemoteControlClient, AppFeatures::Donate})
            QVERIFY(helper->featuresManager()->hasFeature(f));
        QVERIFY(!helper->featuresManager()->hasFeature(AppFeatures::SelfTest));
    }

    qputenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH", "/inherited/plugins");
    const QString portableData = QDir(m_programDir).filePath("portabledata");
    QVERIFY(QDir().mkpath(portableData));
    auto helper = makeHelper();
    QVERIFY(helper->portableVersionManager()->isPortable());
    QVERIFY(!qEnvironmentVariableIsSet("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH"));
    QCOMPARE(QString::fromLocal8Bit(qgetenv("QML_DISK_CACHE_PATH")), portableData + "/cache/qmlcache");
    QCOMPARE(helper->qsettings()->filePath(), portableData + "/settings.ini");
    // The previous settings store is never imported into a portable INI file.
    QVERIFY(!helper->qsettings()->appLegacyQSettingsImported());
}

void TstCommonAppCoreHelper::selfTestRestartWipesOnlyWithUi()
{
    const QString selfTestDir = QtAppConfigBase().localDataDir().filePath("SelfTestModeData");
    QVERIFY(QDir().mkpath(selfTestDir));
    QFile leftover(selfTestDir + "/from-the-last-self-test");
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    {
        auto helper = makeHelper(true, false);
        QVERIFY(helper->selfTestMode());
        QVERIFY(helper->portableVersionManager()->isPortable());
        QCOMPARE(helper->config()->localDataDir().absolutePath(), selfTestDir);
        QVERIFY(QFileInfo::exists(leftover.fileName()));
    }
    auto helper = makeHelper(true, true);
    QVERIFY(helper->selfTestMode());
    QVERIFY(!QFileInfo::exists(leftover.fileName()));
    QCOMPARE(helper->qsettings()->filePath(), selfTestDir + "/settings.ini");
    QVERIFY(helper->loadDatabase(true));
    QVERIFY(QFileInfo::exists(selfTestDir + "/db.sqlite"));
    QCOMPARE(QString::fromLocal8Bit(qgetenv("QML_DISK_CACHE_PATH")), selfTestDir + "/cache/qmlcache");
}

void TstCommonAppCoreHelper::workersMadeOnceWithTimedSteps()
{
    auto helper = makeHelper();
    QVERIFY(helper->loadDatabase(true));
    auto tracker = QSharedPointer<QtTasksSpeedsTracker>::create();
    const QtTasksSpeedsTracker::RunningTask appCoreInit(tracker, tracker->addTask("AppCoreInit", false));

    helper->initWorkers(appCoreInit);
    const auto outer = appCoreInit.task().lock();
    QCOMPARE(helperTaskChildren(outer), QStringList{"AppCoreHelperWorkersInit"});
    const auto workers = outer->children().front();
    QCOMPARE(helperTaskChildren(workers), (QStringList{"FileOpsThreadsMgrInit", "StoragesProviderInit", "FfmpegInit",
                                                       "AppCoreMiscInit", "ItemsPreviewsInit"}));
    QVERIFY(workers->value().endTime != 0);
    QCOMPARE(helperTaskChildren(workers->children()[3]), (QStringList{"MimeDbInit", "KnownAvMgrInit"}));
    QCOMPARE(helperTaskChildren(workers->children()[4]), QStringList{"FileIconProviderInit"});

    const QList<const void*> made = helperWorkerObjects(*helper);
    QVERIFY(!made.contains(nullptr));
    QVERIFY(helper->videoThumbnailExtractor()->thread() != QThread::currentThread());
    QVERIFY(helper->featuresManager()->hasFeature(AppFeatures::PreventOsAutoSleep));
    QVERIFY(helper->featuresManager()->hasFeature(AppFeatures::ComputerShutdown));

    // A second call opens its outer task and nothing else, and makes nothing.
    helper->initWorkers(appCoreInit);
    QCOMPARE(outer->children().size(), size_t(2));
    QVERIFY(outer->children().back()->children().empty());
    const QList<const void*> again = helperWorkerObjects(*helper);
    QCOMPARE(again, made);

    helper->releaseWorkers();
    QVERIFY(!helper->fileOpsThreadsManager() && !helper->ffmpegManager() && !helper->mimeDatabase());
    QVERIFY(helper->databaseManager());
}

void TstCommonAppCoreHelper::workersWithoutWindowsMakeNoIcons()
{
    // The engine's own process: every worker but the icons, and the previews' store.
    auto helper = makeHelper(false, false, false);
    QVERIFY(helper->loadDatabase(true));
    auto tracker = QSharedPointer<QtTasksSpeedsTracker>::create();
    const QtTasksSpeedsTracker::RunningTask appCoreInit(tracker, tracker->addTask("AppCoreInit", false));
    helper->initWorkers(appCoreInit);
    const auto workers = appCoreInit.task().lock()->children().front();
    QCOMPARE(helperTaskChildren(workers).last(), QString("ItemsPreviewsInit"));
    QVERIFY(workers->children()[4]->children().empty());
    QVERIFY(!helper->fileIconProvider() && !helper->filesAssociatedIcons() &&
            !helper->filesAssociatedIconsAsPreviews());
    QVERIFY(helper->itemsPreviewsKeeper() && helper->mimeDatabase() && helper->videoThumbnailExtractor());
}

void TstCommonAppCoreHelper::launchModeAddsSelfTestFeature()
{
    auto helper = makeHelper();
    helper->setLaunchMode(AppLaunchMode::remoteAppClient("remote-id"));
    QVERIFY(!helper->featuresManager()->hasFeature(AppFeatures::SelfTest));
    helper->setLaunchMode(AppLaunchMode::allInOne());
    QVERIFY(helper->featuresManager()->hasFeature(AppFeatures::SelfTest));
    QVERIFY(helper->launchMode().runsBackend);
}

void TstCommonAppCoreHelper::localeFollowsTheSetting()
{
    auto helper = makeHelper();
    QVERIFY(helper->loadDatabase(true));
    const QString localeName = AppSettings::settingName(AppSettings::LocaleName);
    helper->settingsManager()->setValue(localeName, "de_DE");
    helper->initLocalization();
    auto localization = helper->localizationManager();
    QVERIFY(localization);
    QCOMPARE(helper->settingsLocale(), QStringLiteral("de_DE"));
    QCOMPARE(localization->locale().name(), QStringLiteral("de_DE"));

    QSignalSpy loaded(localization.data(), &AppLocalizationManager::translationsLoaded);
    helper->settingsManager()->setValues({{localeName, "de_DE"}, {"SomeOtherSetting", "1"}}, "test");
    helper->settingsManager()->setValue(AppSettings::settingName(AppSettings::HideDockIcon), "1");
    QCOMPARE(loaded.size(), 0);

    helper->settingsManager()->setValue(localeName, "fr_FR");
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(localization->locale().name(), QStringLiteral("fr_FR"));

    // Back to the default: the system locale, loaded only with a translation.
    helper->settingsManager()->resetToDefaults("test");
    QCOMPARE(helper->settingsLocale(), helper->settingsManager()->defaultValue(localeName));

    helper->initLocalization();
    QCOMPARE(helper->localizationManager(), localization);
}

namespace {
void helperWriteServicesKey(const QString& iniPath, const QString& value)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(AppServicesAddress::SettingsKey, value);
}
} // namespace

// "servicesBaseUrl" of settings.ini: of the data folder a plain start finds,
// then of the file the core helper opens; without either, or with a value that
// is no address, the build's.
void TstCommonAppCoreHelper::servicesAddressFromTheSettingsFile()
{
    AppServicesAddress::setSettingsFilePath(QString());
    const QUrl builtIn = AppServicesAddress::builtInBaseUrl();
    QVERIFY(builtIn.isValid() && !builtIn.host().isEmpty());
    QCOMPARE(AppServicesAddress::baseUrl(), builtIn);

    const QString dataIni = QtAppConfigBase().localDataDir().filePath("settings.ini");
    QVERIFY(QDir().mkpath(QFileInfo(dataIni).path()));
    helperWriteServicesKey(dataIni, "http://127.0.0.1:9/from-ini/");
    // Read once: a later change waits for the next start.
    QCOMPARE(AppServicesAddress::baseUrl(), builtIn);
    AppServicesAddress::setSettingsFilePath(QString());
    QCOMPARE(AppServicesAddress::baseUrl(), QUrl("http://127.0.0.1:9/from-ini/"));
    QCOMPARE(AppServicesAddress::url("support.htm"), QUrl("http://127.0.0.1:9/from-ini/support.htm"));

    // No environment variable redirects it.
    qputenv("VLT_SERVICES_BASE_URL", "http://127.0.0.1:9/from-env");
    QCOMPARE(AppServicesAddress::baseUrl(), QUrl("http://127.0.0.1:9/from-ini/"));
    qunsetenv("VLT_SERVICES_BASE_URL");

    // A portable run's helper hands over its own file.
    const QString portableData = QDir(m_programDir).filePath("portabledata");
    QVERIFY(QDir().mkpath(portableData));
    helperWriteServicesKey(portableData + "/settings.ini", "https://services.test/portable");
    {
        auto helper = makeHelper();
        QCOMPARE(helper->qsettings()->filePath(), portableData + "/settings.ini");
        QCOMPARE(AppServicesAddress::baseUrl(), QUrl("https://services.test/portable"));
    }

    for (const char* unusable : {"", "not an address", "/a/path/only"}) {
        helperWriteServicesKey(dataIni, unusable);
        AppServicesAddress::setSettingsFilePath(dataIni);
        QVERIFY2(AppServicesAddress::baseUrl() == builtIn, unusable);
    }
}

QTEST_MAIN(TstCommonAppCoreHelper)
#include "tst_commonappcorehelper.moc"
