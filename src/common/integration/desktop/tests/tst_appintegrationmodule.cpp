/*
 * Runs the integration module in a thread of its own and in the calling thread, against a
 * temporary home and fake programs. The threaded test follows one life of the module: start, calls
 * from outside, stop, and the move back before the thread ends. The others check which features
 * are offered under each display setting, and what an uninstall removes or keeps. Each test and
 * data row gets a new home and core from init, and cleanup puts the changed environment variables
 * back. The module's objects exist between initialize(true) and initialize(false), so the tests
 * fetch them inside that span.
 */
#include <QtTest>

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "appassociationsmanager.h"
#include "appfeaturesmanager.h"
#include "appintegrationmodule.h"
#include "appintegrationsmanager.h"
#include "appwebbrowsersintegration.h"
#include "browserhostconstants.h"
#include "desktoptesthome.h"
#include "threadsignalspy.h"

namespace {


// One initialize call's report, with the thread it came from.
struct InitializeReport
{
    bool running = false;
    bool initializing = false;
    QThread* thread = nullptr;
};

} // namespace

// The module "AppIntegration" on a core of temporary folders: in the "Misc
// tasks thread" as in a normal run, and in the calling thread as the
// uninstall option uses it.
class TstAppIntegrationModule : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void objectsLiveInTheModulesThread();
    void keyFeatureOnlyWhereTheHostReadsKeys_data();
    void keyFeatureOnlyWhereTheHostReadsKeys();
    void uninstallTakesBackBrowsersAndTorrentsOnly();

private:
    QString home(const QString& relative) const { return QDir(m_home->path()).filePath(relative); }

    // init replaces this folder, which deletes the previous test's home.
    std::unique_ptr<QTemporaryDir> m_home;
    QSharedPointer<CommonAppCoreHelper> m_core;
    QByteArray m_path;
    QByteArray m_display;
    QByteArray m_wayland;
};

void TstAppIntegrationModule::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    desktopTestUseHome(m_home->path());
    // The profile folders must stand before an install, which skips browsers without one.
    QVERIFY(desktopTestMakeBrowserProfiles(m_home->path()));
    QVERIFY(QDir().mkpath(home("bin")));
    m_core = desktopTestCore(home("program"));
    m_path = qgetenv("PATH");
    m_display = qgetenv("DISPLAY");
    m_wayland = qgetenv("WAYLAND_DISPLAY");
}

void TstAppIntegrationModule::cleanup()
{
    qputenv("PATH", m_path);
    qputenv("DISPLAY", m_display);
    qputenv("WAYLAND_DISPLAY", m_wayland);
    // The core goes while its home folder still exists; the folder is replaced by the next init.
    m_core.reset();
}

// Covers the asynchronous use: calls come from the test's thread, the work happens in "Misc tasks
// thread", and results are polled with a limit of 10 seconds.
void TstAppIntegrationModule::objectsLiveInTheModulesThread()
{
    QThread misc;
    misc.setObjectName(QStringLiteral("Misc tasks thread"));
    misc.start();
    auto module = QSharedPointer<AppIntegrationModule>::create(m_core);
    module->moveToThread(&misc);
    QList<InitializeReport> reports;
    QMutex reportsMutex;
    // A direct connection runs the lambda in the emitting thread, so currentThread() names the
    // emitter. The list is then written there and read here, hence the mutex.
    connect(module.data(), &QtAbstractModule::initializeRunning, module.data(),
            [&](bool running, bool initializing) {
                QMutexLocker lock(&reportsMutex);
                reports.append({running, initializing, QThread::currentThread()});
            },
            Qt::DirectConnection);

    // The module's thread is held busy: the call must return before it runs.
    QSemaphore hold;
    // Queued calls run in posting order, so the start posted next waits behind this one until the
    // semaphore is released.
    QMetaObject::invokeMethod(module.data(), [&hold] { hold.acquire(); }, Qt::QueuedConnection);
    module->initialize(true);
    // Still null, which shows that initialize only posted its work and did not do it in the
    // calling thread.
    QVERIFY(!module->webBrowsersIntegration());
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QMutexLocker lock(&reportsMutex);
                                 return reports.size() == 2;
                             }()),
                             10000);
    // A start reports twice, running true and then false, with initializing true both times.
    QCOMPARE(reports[0].running, true);
    QCOMPARE(reports[1].running, false);
    QVERIFY(reports[0].initializing && reports[1].initializing);
    QCOMPARE(reports[0].thread, &misc);
    QCOMPARE(reports[1].thread, &misc);
    QVERIFY(module->webBrowsersIntegration() && module->associationsManager() && module->integrationsManager());
    QCOMPARE(module->webBrowsersIntegration()->thread(), &misc);
    QCOMPARE(module->associationsManager()->thread(), &misc);
    QCOMPARE(module->integrationsManager()->thread(), &misc);
    QVERIFY(m_core->featuresManager()->hasFeature(AppFeatures::BrowsersIntegration));
    QVERIFY(module->integrationsManager()->isIntegrationSupported(QStringLiteral("APPBTSETDEFTRCLIENT")));

    // Calls from this thread are re-posted there: the start's two calls, and
    // a store page with the browser kind as a queued argument.
    desktopTestWrite(home("bin/firefox"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + home("record").toUtf8() + "'\n");
    // desktopTestWrite sets no execute bit, and the PATH lookup passes over files without it.
    QFile::setPermissions(home("bin/firefox"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With this folder alone on PATH, no real browser can be found or started.
    qputenv("PATH", home("bin").toUtf8());
    const auto browsers = module->webBrowsersIntegration();
    // Both emit in the modules' thread.
    ThreadSignalSpy installed(browsers.data(), &AppWebBrowsersIntegration::installFinished);
    browsers->install(true);
    module->associationsManager()->enableAssociation(QStringLiteral("vlt"), true);
    browsers->installExtension(KnownWebBrowsers::Firefox);
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 10000);
    QCOMPARE(installed[0][1].value<AbstractError>().code, 0);
    QVERIFY(QFileInfo(home(ChromiumManifest)).isFile());
    QVERIFY(QFileInfo(home(FirefoxManifest)).isFile());
    QTRY_VERIFY_WITH_TIMEOUT(module->associationsManager()->isAssociationEnabled(QStringLiteral("vlt")), 10000);
    // The script prints each argument on a line of its own, so page plus one line feed proves that
    // the page was the sole argument.
    QTRY_COMPARE_WITH_TIMEOUT(desktopTestRead(home("record")),
                              QByteArray(BrowserhostConstants::FirefoxAddonPage) + '\n', 10000);

    // The spy is made before the stop is requested, or the first of its two reports could be
    // missed.
    ThreadSignalSpy stopped(module.data(), &QtAbstractModule::initializeRunning);
    module->initialize(false);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, 10000);
    QVERIFY(!module->webBrowsersIntegration() && !module->associationsManager() && !module->integrationsManager());
    // What stays set up in an installed copy.
    QVERIFY(QFileInfo(home(ChromiumManifest)).isFile());

    // An object can be moved only from the thread it lives in, so the move runs there. The call
    // blocks until it is done, because the event loop that serves it is ended next.
    QMetaObject::invokeMethod(module.data(), [&module] { module->moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    misc.quit();
    // A QThread must not be destroyed while it runs, so the test waits for its end.
    misc.wait();
}

// The key feature is expected only with DISPLAY set and WAYLAND_DISPLAY empty; having an X display
// beside Wayland is not enough.
void TstAppIntegrationModule::keyFeatureOnlyWhereTheHostReadsKeys_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("offered");
    QTest::newRow("X11") << QByteArray(":0") << QByteArray() << true;
    QTest::newRow("Wayland with Xwayland") << QByteArray(":0") << QByteArray("wayland-0") << false;
    QTest::newRow("Wayland only") << QByteArray() << QByteArray("wayland-0") << false;
    QTest::newRow("no display") << QByteArray() << QByteArray() << false;
}

void TstAppIntegrationModule::keyFeatureOnlyWhereTheHostReadsKeys()
{
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, offered);
    // Both variables are set before the module is made and started, so that it meets the row's
    // environment from the beginning.
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    // This module lives in the calling thread, so its features can be checked right after
    // initialize, with no waiting.
    AppIntegrationModule module(m_core);
    module.initialize(true);
    QVERIFY(m_core->featuresManager()->hasFeature(AppFeatures::BrowsersIntegration));
    QCOMPARE(m_core->featuresManager()->hasFeature(AppFeatures::DontInterceptDownloadsIfKeyIsPressed), offered);
    module.initialize(false);
}

void TstAppIntegrationModule::uninstallTakesBackBrowsersAndTorrentsOnly()
{
    // Not initialized: nothing to take back, and nothing is touched.
    desktopTestWrite(home(FirefoxManifest), "kept");
    {
        AppIntegrationModule idle(m_core);
        // A module that was never started must leave the file alone, even though it bears the
        // manifest's name.
        idle.uninstallEverything();
    }
    QCOMPARE(desktopTestRead(home(FirefoxManifest)), QByteArray("kept"));

    // As the uninstall option runs it: synchronously in this thread.
    AppIntegrationModule module(m_core);
    module.initialize(true);
    module.webBrowsersIntegration()->install(true);
    module.associationsManager()->enableAssociation(QStringLiteral("vlt"), true);
    module.integrationsManager()->enableIntegration(QStringLiteral("APPBTSETDEFTRCLIENT"), true);
    QVERIFY(module.integrationsManager()->isIntegrationEnabled(QStringLiteral("APPBTSETDEFTRCLIENT")));
    // Made after the install, so the spy counts the removal's report alone.
    QSignalSpy removed(module.webBrowsersIntegration().data(), &AppWebBrowsersIntegration::installFinished);
    module.uninstallEverything();
    QCOMPARE(removed.count(), 1);
    // The first argument tells install from removal; false is the removal.
    QCOMPARE(removed[0][0].toBool(), false);
    QCOMPARE(removed[0][1].value<AbstractError>().code, 0);
    QVERIFY(!QFileInfo::exists(home(ChromiumManifest)));
    QVERIFY(!QFileInfo::exists(home(FirefoxManifest)));
    const auto associations = module.associationsManager();
    QVERIFY(!associations->isAssociationEnabled(QStringLiteral("APPBTMGNTASSOC")));
    QVERIFY(!associations->isAssociationEnabled(QStringLiteral("APPBTTRNTASSOC")));
    // This association was enabled next to the torrent integration and must outlive the uninstall.
    QVERIFY(associations->isAssociationEnabled(QStringLiteral("vlt")));
    module.initialize(false);

    // After de-initialization it changes nothing.
    desktopTestWrite(home(FirefoxManifest), "kept");
    // The removal above deleted the file, so a new one stands in for it; its survival shows that a
    // stopped module no longer acts.
    module.uninstallEverything();
    QCOMPARE(desktopTestRead(home(FirefoxManifest)), QByteArray("kept"));
}

QTEST_GUILESS_MAIN(TstAppIntegrationModule)
#include "tst_appintegrationmodule.moc"
