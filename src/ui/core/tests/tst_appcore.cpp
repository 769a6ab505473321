/*
 * Runs the application's core modules for real on throw-away home folders and checks what they
 * create, announce and release. AppCoreRun points the environment at a temporary home and loads a
 * core helper there; a test then starts a core on that helper with runAppCore and stops it the
 * same way at the end. Battery and autorun are replaced by fixed answers, so the results don't
 * depend on the machine. Modules built on the core are stopped before it.
 */
#include <QDir>
#include <QFile>
#include <QFont>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appguicoreenvironment.h"
#include "app/qt/qtabstractbatteryinfo.h"
#include "core/appautorunmanager.h"
#include "core/appcore.h"
#include "core/appcore2.h"
#include "core/apppluginsmodule.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsinfoshelper.h"
#include "appabstractpluginsmanager.h"
#include "appcoreconfig.h"
#include "appfeatures.h"
#include "appfeaturesmanager.h"
#include "applocalizationmanager.h"
#include "appmiscdata.h"
#include "core/appmoduledenyshutdownifappactiveswitch.h"
#include "core/appmoduledenyshutdownswitch.h"
#include "appmodulerestartmanager.h"
#include "appqsettings.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "core/appstoragesmanager.h"
#include "commonappcorehelper.h"
#include "core/downloadsmodulesapp.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/misc/complexdependencymanager.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "testparentsumminfosource.h"
#include "threadsignalspy.h"

namespace {

// Only the presence of a battery varies; the other answers are constants.
class FixedBatteryInfo : public QtAbstractBatteryInfo
{
public:
    explicit FixedBatteryInfo(bool battery) : m_battery(battery) {}
    bool hasBattery() const override { return m_battery; }
    bool isCharging() const override { return false; }
    bool isACLineActive() const override { return true; }
    float level() const override { return 1.0f; }

private:
    bool m_battery;
};

// Keeps the switch in memory, so a test writes no autostart entry.
class SupportedAutorun : public AbstractAppAutorunManager
{
public:
    bool isSupported() override { return true; }
    // The comma expression stores the value and then yields true, so switching off reports success
    // as well.
    bool setEnabled(bool on) override { return (enabled = on), true; }
    bool isEnabled() override { return enabled; }
    bool enabled = false;
};

// The core module with the platform's battery and autorun chosen by the test.
class AppCoreOnTestPlatform : public AppCore
{
public:
    // The flags are set after the base constructor has run, so the two overrides below can be used
    // only once construction is over.
    AppCoreOnTestPlatform(QSharedPointer<CommonAppCoreHelper> helper, bool battery, bool autorun)
        : AppCore(std::move(helper), QSharedPointer<QtTasksSpeedsTracker>::create()), m_battery(battery),
          m_autorun(autorun)
    {
    }

protected:
    std::unique_ptr<AppAutorunManager> createAutorunManager() override
    {
        // A null implementation plays the platform without autorun; the wrapper is then expected
        // to answer isSupported with false.
        return std::make_unique<AppAutorunManager>(m_autorun ? std::make_unique<SupportedAutorun>() : nullptr);
    }
    std::unique_ptr<QtAbstractBatteryInfo> createBatteryInfo() override
    {
        // An object is returned even without a battery. The core is expected to keep none in that
        // case, which featuresByPlatformAndMode checks through batteryInfo.
        return std::make_unique<FixedBatteryInfo>(m_battery);
    }

private:
    bool m_battery;
    bool m_autorun;
};

// One run's core helper on the data folder of a temporary home.
struct AppCoreRun
{
    QSharedPointer<CommonAppCoreHelper> helper;

    AppCoreRun(const QTemporaryDir& home, bool hasUi)
    {
        // The variables are set before the helper is made, so that the folders it looks up lie in
        // the temporary home and not in the user's own.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        CommonAppCoreHelper::Environment environment;
        environment.programDir = home.filePath("program");
        helper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                              AppGuiCoreEnvironment::withWindows(environment));
        // Starts from the all-in-one mode and changes hasUi alone, so that a run without a UI
        // differs in nothing else.
        AppLaunchMode mode = AppLaunchMode::allInOne();
        mode.hasUi = hasUi;
        helper->setLaunchMode(mode);
        helper->parseCommandLine();
        QVERIFY(helper->loadDatabase(true));
    }
};

// Starts or stops a core and checks that the work is complete on return: one signal at the
// beginning, one at the end, both without an event loop in between.
void runAppCore(AppCore& core, bool init)
{
    QSignalSpy done(&core, &QtAbstractModule::initializeRunning);
    core.initialize(init);
    QCOMPARE(done.count(), 2);
    QVERIFY(!core.isInitializeRunning());
}

} // namespace

// QTest runs the private slots in the order of declaration and feeds a test from the slot of the
// same name with "_data". Tests that need a core helper make their own temporary home, so no
// settings pass from one to another.
class TstAppCore : public QObject
{
    Q_OBJECT
private slots:
    void featuresByPlatformAndMode_data();
    void featuresByPlatformAndMode();
    void objectsAndShutdownWiring();
    void uiUpdatedBannerOncePerMachine_data();
    void uiUpdatedBannerOncePerMachine();
    void hanFallbackFollowsTheLocale();
    void downloadsModulesAppRelaysSettings();
    void storageRelease();
    void secondCoreMakesTheDependencyComposite();
    void pluginsSearchPath_data();
    void pluginsSearchPath();
    void pluginsModuleLoadsInstalledPlugins();
};

// The three flags are all on in one row and all off in the other, so each feature that depends on
// them is seen both present and absent.
void TstAppCore::featuresByPlatformAndMode_data()
{
    QTest::addColumn<bool>("hasUi");
    QTest::addColumn<bool>("battery");
    QTest::addColumn<bool>("autorun");
    QTest::newRow("ui, battery, autorun") << true << true << true;
    QTest::newRow("no ui, no battery, no autorun") << false << false << false;
}

void TstAppCore::featuresByPlatformAndMode()
{
    QFETCH(bool, hasUi);
    QFETCH(bool, battery);
    QFETCH(bool, autorun);
    QTemporaryDir home;
    AppCoreRun run(home, hasUi);
    AppCoreOnTestPlatform core(run.helper, battery, autorun);
    runAppCore(core, true);
    const auto features = run.helper->featuresManager();
    // These features are expected in both rows, whatever the UI, battery or autorun.
    for (AppFeatures::Feature f : {AppFeatures::SystemDefaultApps, AppFeatures::OpenSystemDefaultAppsSetting,
                                   AppFeatures::LocalDownloadManager, AppFeatures::MarkOfTheWeb,
                                   AppFeatures::SubmitBugReport})
        QVERIFY(features->hasFeature(f));
    QCOMPARE(features->hasFeature(AppFeatures::OpenFolder), hasUi);
    QCOMPARE(features->hasFeature(AppFeatures::ShareFile), hasUi);
    QCOMPARE(features->hasFeature(AppFeatures::Battery), battery);
    QCOMPARE(bool(core.batteryInfo()), battery);
    QCOMPARE(features->hasFeature(AppFeatures::Autorun), autorun);
    QCOMPARE(core.autorunManager()->isSupported(), autorun);
    // The core helper's start-up ran under the core's task.
    QVERIFY(run.helper->fileOpsThreadsManager());
    QVERIFY(run.helper->localizationManager());
    // Stopping must drop the core's own objects and also end the helper's part, seen by its file
    // operations manager being gone.
    runAppCore(core, false);
    QVERIFY(!core.downloadsModulesApp());
    QVERIFY(!core.restartManager());
    QVERIFY(!run.helper->fileOpsThreadsManager());
}

// Checks the path of a shutdown request: from the module manager's signal, past the deny switch,
// to the restart manager. The signals are emitted by hand in place of a real request.
void TstAppCore::objectsAndShutdownWiring()
{
    QTemporaryDir home;
    AppCoreRun run(home, true);
    AppCoreOnTestPlatform core(run.helper, false, false);
    runAppCore(core, true);
    QVERIFY(core.moduleManager());
    QCOMPARE(QString::fromStdString(core.moduleManager()->name()), QString("Veltrane"));
    QSignalSpy shutdown(core.restartManager().data(), &AppModuleRestartManager::shutdownRequested);

    // The window is active: an automatic request waits, the user's passes.
    core.denyShutdownSwitch()->ifAppActiveSwitch()->onAppActiveStateChanged(true);
    emit core.moduleManager()->shutdownRequested(true, false);
    // Nothing may have come through yet; the next request then brings the count to exactly 1, so
    // the held one is not delivered along with it.
    QCOMPARE(shutdown.count(), 0);
    emit core.moduleManager()->shutdownRequested(false, true);
    QCOMPARE(shutdown.count(), 1);
    // The true given as second argument above arrives here as the wish to restart.
    QCOMPARE(shutdown.at(0).at(0).toBool(), true);
    QVERIFY(core.restartManager()->isRestartRequested());
    runAppCore(core, false);
}

// The banner is due only when an earlier version has run and no "uiVersion" is stored; each of the
// other two rows breaks one of these conditions.
void TstAppCore::uiUpdatedBannerOncePerMachine_data()
{
    QTest::addColumn<QString>("previousVersionRun");
    QTest::addColumn<bool>("uiVersionPresent");
    QTest::addColumn<bool>("banner");
    QTest::newRow("updated, no ui version") << "5.2.0.100" << false << true;
    QTest::newRow("updated, ui version present") << "5.2.0.100" << true << false;
    QTest::newRow("fresh installation") << "" << false << false;
}

void TstAppCore::uiUpdatedBannerOncePerMachine()
{
    QFETCH(QString, previousVersionRun);
    QFETCH(bool, uiVersionPresent);
    QFETCH(bool, banner);
    // Outside the inner block, so that both runs share one home and count as the same machine.
    QTemporaryDir home;
    {
        AppCoreRun run(home, true);
        // Set before the core starts, because the decision about the banner falls during its
        // initialization.
        run.helper->miscData()->setPreviousVersionRun(previousVersionRun);
        if (uiVersionPresent)
            run.helper->qsettings()->setValue("uiVersion", 2);
        else
            run.helper->qsettings()->remove("uiVersion");
        AppCoreOnTestPlatform core(run.helper, false, false);
        runAppCore(core, true);
        // contains tells a stored key from a default value, which the getter alone could not.
        QCOMPARE(run.helper->qsettings()->contains("showUiUpdatedBanner"), banner);
        QCOMPARE(run.helper->qsettings()->showUiUpdatedBanner(), banner);
        // The task is marked as done in every row, also where no banner was due; this mark is what
        // lasts into the next run.
        QVERIFY(run.helper->miscData()->isThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner));
        runAppCore(core, false);
        // Removed so that the key, if found after the second start, could only have been written
        // by that start. sync brings the removal to disk before the next helper reads the file.
        run.helper->qsettings()->remove("showUiUpdatedBanner");
        run.helper->qsettings()->sync();
    }
    // The next start on the same machine writes it no more, "uiVersion" missing or not.
    AppCoreRun run(home, true);
    // The machine looks freshly updated again, so the missing banner cannot be put down to an
    // empty previous version.
    run.helper->miscData()->setPreviousVersionRun("5.2.0.100");
    AppCoreOnTestPlatform core(run.helper, false, false);
    runAppCore(core, true);
    QVERIFY(!run.helper->qsettings()->contains("showUiUpdatedBanner"));
    runAppCore(core, false);
}

// Loads languages in turn and checks both the reported font family and the substitutes registered
// for the application's font. A switch has to remove the families of the former script, not just
// add new ones.
void TstAppCore::hanFallbackFollowsTheLocale()
{
    QTemporaryDir home;
    AppCoreRun run(home, true);
    AppCoreOnTestPlatform core(run.helper, false, false);
    runAppCore(core, true);
    const QString appFamily = QGuiApplication::font().family();
    const auto localization = run.helper->localizationManager();

    localization->load(QLocale("de_DE"));
    QCOMPARE(AppCore::locWaFamily(), QString("Microsoft JhengHei UI"));
    QVERIFY(QFont::substitutes(appFamily).contains("Microsoft JhengHei UI", Qt::CaseInsensitive));

    localization->load(QLocale("zh_CN"));
    QCOMPARE(AppCore::locWaFamily(), QString("Microsoft YaHei UI"));
    // Kept as the reference for loading the same language again below.
    QStringList substitutes = QFont::substitutes(appFamily);
    QVERIFY(substitutes.contains("Microsoft YaHei UI", Qt::CaseInsensitive));
    QVERIFY(substitutes.contains("Noto Sans CJK SC", Qt::CaseInsensitive));
    QVERIFY(!substitutes.contains("Microsoft JhengHei UI", Qt::CaseInsensitive));
    QVERIFY(!substitutes.contains("Noto Sans CJK TC", Qt::CaseInsensitive));

    // The same language again changes nothing.
    localization->load(QLocale("zh_CN"));
    QCOMPARE(QFont::substitutes(appFamily), substitutes);

    // Traditional Chinese is not Simplified Han.
    localization->load(QLocale("zh_TW"));
    QCOMPARE(AppCore::locWaFamily(), QString("Microsoft JhengHei UI"));
    // Going back to the first family must leave it listed once, not once for each switch.
    QCOMPARE(QFont::substitutes(appFamily).filter("Microsoft JhengHei UI", Qt::CaseInsensitive).size(), 1);
    // filter matches parts of names, so any leftover family with "YaHei" in its name would be
    // found.
    QVERIFY(QFont::substitutes(appFamily).filter("YaHei", Qt::CaseInsensitive).isEmpty());
    runAppCore(core, false);
}

// Checks that settings changes reach the object the downloads modules see, and that a clone stays
// just as live.
void TstAppCore::downloadsModulesAppRelaysSettings()
{
    QTemporaryDir home;
    AppCoreRun run(home, true);
    AppCoreOnTestPlatform core(run.helper, false, false);
    runAppCore(core, true);
    const auto app = core.downloadsModulesApp();
    QSignalSpy settingsChanged(app.data(), &DownloadsModulesApp::settingsChanged);
    QSignalSpy cookiesChanged(app.data(), &DownloadsModulesApp::pluginsAllowWbCookiesChanged);
    const auto settings = run.helper->settingsManager();
    const QString cookies = AppSettings::settingName(AppSettings::PluginsAllowWbCookies);

    // A folder setting has nothing to do with cookies, yet both signals are expected, because the
    // relay does not look at which value changed.
    settings->setValue(AppSettings::settingName(AppSettings::TorrentsFolder), home.filePath("t"));
    QCOMPARE(settingsChanged.count(), 1);
    QCOMPARE(cookiesChanged.count(), 1);
    settings->setValue(cookies, "1");
    // Read by property name, the way a module reads it without knowing the class.
    QCOMPARE(app->property("pluginsAllowWbCookies").toBool(), true);
    settings->setValue(cookies, "yes"); // no number: off
    QCOMPARE(app->pluginsAllowWbCookies(), false);
    settings->resetToDefaults("test");
    // Four changes so far: the folder, "1", "yes" and the reset, with one signal for each.
    QCOMPARE(settingsChanged.count(), 4);
    QCOMPARE(cookiesChanged.count(), 4);

    std::unique_ptr<QtCloneableObject> clone(app->clone());
    QVERIFY(qobject_cast<DownloadsModulesApp*>(clone.get()));
    // With no parent the clone belongs to the unique_ptr alone.
    QVERIFY(!clone->parent());
    // Changed after the cloning, so the clone must be reading the shared settings and not a copy;
    // "2" is on like any number but 0.
    settings->setValue(cookies, "2");
    QCOMPARE(clone->property("pluginsAllowWbCookies").toBool(), true);
    runAppCore(core, false);
}

// Puts one running download, id 7, on storage 3 and checks the questions about storages in use,
// with and without waiting.
void TstAppCore::storageRelease()
{
    auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, runTime, QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
    AbstractDownloadsInfosKeeper::InfosHash records;
    records.insert(7, QSharedPointer<AbstractDownloadPersistentInfo>::create());
    infos->reset(records);
    runTime->setStorageId(7, 3);
    AbstractDownloadLiveState live;
    live.running = true;
    runTime->setLiveState(7, live);
    // Polled with the event loop running, so the tracker may learn of the new state later than the
    // call.
    QTRY_VERIFY(tracker->isRunningDownload(7));

    AppStoragesManager storages(tracker, nullptr, runTime);
    QVERIFY(!storages.isStorageInUse(2));
    QVERIFY(storages.waitForStorageRelease(2, 0)); // free: at once
    QVERIFY(storages.isStorageInUse(3));
    // A wait of 0 ms answers at once, and one of 30 ms runs out, since the download is still
    // running.
    QVERIFY(!storages.waitForStorageRelease(3, 0));
    QVERIFY(!storages.waitForStorageRelease(3, 30));

    // The download stops while the caller waits: events still run meanwhile.
    QTimer::singleShot(20, runTime.data(), [runTime] {
        // A default state has running off, which is how the download stops.
        AbstractDownloadLiveState stopped;
        runTime->setLiveState(7, stopped);
    });
    // The timer fires in this same thread, so only a wait that processes events can notice the
    // stop; a blocking one would use up its 5000 ms and return false.
    QVERIFY(storages.waitForStorageRelease(3, 5000));
    QVERIFY(!storages.isStorageInUse(3));
}

// Starts the second core on top of the first and checks that its dependency manager speaks for the
// runtimes the helper provides.
void TstAppCore::secondCoreMakesTheDependencyComposite()
{
    QTemporaryDir home;
    AppCoreRun run(home, true);
    // Shared, because the second core takes a shared pointer to the first.
    auto core = QSharedPointer<AppCoreOnTestPlatform>::create(run.helper, false, false);
    runAppCore(*core, true);
    AppCore2 core2(core, {});
    QSignalSpy done(&core2, &QtAbstractModule::initializeRunning);
    core2.initialize(true);
    QCOMPARE(done.count(), 2);
    // The core helper always makes the Python manager.
    QCOMPARE(bool(core2.dependencyManager()), bool(run.helper->pythonManager() || run.helper->denoManager()));
    // Both runtimes are answered; without a pinned package digest nothing installs.
    QVERIFY(core2.dependencyManager()->isKnownDependency({"Python", {}}));
    // The answer must agree with the presence of the Deno manager, so the check holds with and
    // without it.
    QVERIFY(core2.dependencyManager()->isKnownDependency({"deno", {}}) == bool(run.helper->denoManager()));
    QVERIFY(!core2.dependencyManager()->installer({"deno", {}}));
    QVERIFY(!core2.dependencyManager()->installer({"python", {}}));
    // The second core stops while the first, which it was built on, is still running.
    core2.initialize(false);
    QVERIFY(!core2.dependencyManager());
    runAppCore(*core, false);
}

void TstAppCore::pluginsSearchPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray("/d/Deno");
    // An empty part would be the working folder.
    QTest::newRow("empty parts") << QByteArray(":/usr/bin::/bin:") << QByteArray("/d/Deno:/usr/bin:/bin");
    // An earlier occurrence is not looked for: the folder goes in front regardless and the old
    // entry stays where it was.
    QTest::newRow("already listed") << QByteArray("/d/Deno:/bin") << QByteArray("/d/Deno:/d/Deno:/bin");
}

// Checks the list built for PATH: the given folder first, then the non-empty parts in their old
// order, with no colon left over at either end.
void TstAppCore::pluginsSearchPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, expected);
    QCOMPARE(AppPluginsModule::pathWithFolderFirst(path, "/d/Deno"), expected);
}

// Takes the plug-ins module through a start, a stop and a second start in another thread, with one
// installed plug-in that cannot load. PATH is watched along the way, since each start changes it
// for the whole process.
void TstAppCore::pluginsModuleLoadsInstalledPlugins()
{
    QTemporaryDir home;
    AppCoreRun run(home, true);
    auto core = QSharedPointer<AppCoreOnTestPlatform>::create(run.helper, false, false);
    runAppCore(*core, true);
    auto core2 = QSharedPointer<AppCore2>::create(core, nullptr);
    core2->initialize(true);
    // A plug-in with no engine to load into fails to load; the module starts all the same.
    const QString plugins = run.helper->config()->localDataDir().absoluteFilePath("plugins");
    // The plug-in has to be on disk before the module starts, as the start is what looks for it.
    QDir().mkpath(plugins + "/p");
    QFile manifest(plugins + "/p/manifest.json");
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"uuid": "p", "version": "1.5", "mediaParser": true, "scripts": ["a.js"]})");
    manifest.close();
    // PATH belongs to the process and would carry over to later code, so the old value is put back
    // at the end.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", "/usr/bin::/bin");
    const QByteArray deno = denoInstallDir(*run.helper->config()).absolutePath().toLocal8Bit();

    AppPluginsModule module(core, core2, nullptr);
    QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
    module.initialize(true);
    QCOMPARE(running.count(), 2);
    // The runtime's folder is now first, and the empty part between the two colons is gone.
    QCOMPARE(qgetenv("PATH"), deno + ":/usr/bin:/bin");
    QVERIFY(run.helper->featuresManager()->hasFeature(AppFeatures::Plugins));
    QVERIFY(module.pluginsManager() && module.infosHelper() && module.autoUpdateManager());
    QCOMPARE(module.infosHelper()->pluginsUuids(), QStringList{"p"});
    QCOMPARE(module.infosHelper()->pluginVersion("p"), QString("1.5"));
    // The failed plug-in is still listed with its uuid and version; only its state tells of the
    // failure.
    QCOMPARE(module.pluginsManager()->pluginManager("p")->state(), int(AppAbstractPluginManager::LoadFailed));

    module.initialize(false);
    // The stop adds its own pair of signals to the two from the start.
    QCOMPARE(running.count(), 4);
    QVERIFY(!module.pluginsManager() && !module.infosHelper() && !module.autoUpdateManager());
    // The feature outlives the module: stopping takes the objects away but not the flag.
    QVERIFY(run.helper->featuresManager()->hasFeature(AppFeatures::Plugins));

    // Called from another thread, it runs in its own (and emits there).
    QThread thread;
    thread.start();
    module.moveToThread(&thread);
    // The signals now come from the module's new thread while the count is read in this one.
    ThreadSignalSpy runningThere(&module, &QtAbstractModule::initializeRunning);
    module.initialize(true);
    // The call above may return before the work is done, hence the polling.
    QTRY_COMPARE(runningThere.count(), 2);
    // The stop did not undo the change of PATH, so the second start puts the folder in front once
    // more and it stands there twice.
    QCOMPARE(qgetenv("PATH"), deno + ":" + deno + ":/usr/bin:/bin");
    // An object can be moved away only by the thread it lives in, so the stop and the move back
    // both run there. The blocking call makes sure that the module is home again before that
    // thread ends.
    QMetaObject::invokeMethod(&module, [&] { module.initialize(false); module.moveToThread(qApp->thread()); },
                              Qt::BlockingQueuedConnection);
    // A QThread must not be destroyed while it runs, so its end is awaited here.
    thread.quit();
    thread.wait();
    qputenv("PATH", oldPath);
    core2->initialize(false);
    runAppCore(*core, false);
}

// Creates the application object that the font and event loop checks rely on, then runs the tests.
// The moc output is included because the test class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_MAIN(TstAppCore)
#include "tst_appcore.moc"
