/*
 * Drives AppJsPluginsManager inside an engine host: plug-ins are written as folders or packed as
 * zips, then loaded, reloaded, installed and removed. init gives each test row a fresh home folder
 * and host, the test calls makeManager, and cleanup takes all of it down. The manager lives in the
 * host's Network thread, so the tests reach it through runInNetworkThread or net(). Its signals
 * become strings in m_events, whose order the tests compare, while the QTRY macros poll from the
 * test's own thread until the work has settled.
 */
#include "enginehostrun.h"
#include "js/appjsplugininfo.h"
#include "js/appjspluginmanager.h"
#include "js/appjspluginsmanager.h"
#include "jspabstractdazorezirermodule.h"
#include "jsplugindownloadsmodulesmanager.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/abstractdependencymanager.h"
#include "testfiles.h"
#include "testlogcapture.h"
#include "testpluginpackages.h"
#include "testpluginsigning.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using TestPluginPackages::tree;

namespace {

// The runtimes this machine is said to have: the test is about what the
// plug-in managers make of the answer, not about finding Python.
class ManagersTestRuntimes : public AbstractDependencyManager
{
public:
    // Filling this set tells nobody; a test must also emit dependencyInstalled, as waitsForRuntime
    // does.
    QSet<QString> installed;
    // A name has to be known here and also be in the set: "ruby" in the set alone helps no
    // plug-in. Versions are not looked at, so a "minVersion" in a manifest does not change the
    // answer.
    bool isKnownDependency(const DependencyInfo& d) const override { return d.name == "python" || d.name == "deno"; }
    bool checkDependency(const DependencyInfo& d) const override { return installed.contains(d.name); }
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo&) const override { return {}; }
    QUrl dependencyIconUrl(const DependencyInfo&) const override { return {}; }
    QString dependencyDescription(const DependencyInfo&) const override { return {}; }
    QUrl dependencyWebPageUrl(const DependencyInfo&) const override { return {}; }
};

// Both parser objects that the manifest below announces. They turn down every address, so the
// plug-ins can be loaded but never parse anything.
const QByteArray kManagersParsers = "var msParser = { isSupportedSource: function(u) { return false; } };\n"
                                    "var msBatchVideoParser = { isSupportedSource: function(u) { return false; } };\n";

// Announces both parsers, which gives a loaded plug-in two downloads modules. Tests add or
// overwrite fields before they write it.
QJsonObject managersManifest(const QString& uuid)
{
    return {{"uuid", uuid},          {"name", "Plugin " + uuid}, {"version", "1.0"},
            {"mediaParser", true},   {"mediaListParser", true},  {"scripts", QJsonArray{"parser.js"}}};
}

void writeManagersPlugin(const QString& folder, const QJsonObject& manifest)
{
    writeFile(folder + "/manifest.json", QJsonDocument(manifest).toJson());
    writeFile(folder + "/parser.js", kManagersParsers);
}

} // namespace

// Qt Test calls init and cleanup around each data row too, so no row sees the plug-ins or events
// of another. Only the key pair outlives a row.
class TestAppJsPluginsManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadsInstalledAndRemoves();
    void loadChecks_data();
    void loadChecks();
    void waitsForRuntime();
    void reloadMakesNewPack();
    void installs();
    void slowPackageHoldsNoThread();
    void allowedPaths_data();
    void allowedPaths();

private:
    // The manager made, used and destroyed in the Network thread.
    void makeManager(bool ignoreSign = false);
    // Runs f in the Network thread and returns its result. The result is filled through a
    // reference, which relies on runInNetworkThread returning only after f has run. It can't be
    // used with a void f, so such calls use runInNetworkThread directly.
    template <class F>
    auto net(F f)
    {
        decltype(f()) result{};
        m_host->runInNetworkThread([&] { result = f(); });
        return result;
    }
    // -1 stands for a uuid without a plug-in manager, so a test can poll before the plug-in is
    // known. In the tests below 1 is waiting for a runtime, 3 loaded and 4 failed to load; a
    // reload that makes a new pack passes 5, 0, 2 and 3.
    int state(const QString& uuid)
    {
        return net([&] {
            const auto m = m_manager->pluginManager(uuid);
            return m ? m->state() : -1;
        });
    }
    // The copy is taken in the thread that appends to the list, so polling from the test's thread
    // does not race with it.
    QStringList events()
    {
        return net([&] { return m_events; });
    }

    std::unique_ptr<TestLogCapture> m_log;
    std::unique_ptr<EngineHome> m_home;
    std::unique_ptr<AppEngineHost> m_host;
    // This and the manager are made in the Network thread by makeManager and released there by
    // cleanup.
    QSharedPointer<ManagersTestRuntimes> m_runtimes;
    QSharedPointer<AppJsPluginsManager> m_manager;
    QString m_plugins;
    QStringList m_events;
    QTemporaryDir m_keyDir;
    QByteArray m_publicKey;
};

void TestAppJsPluginsManager::initTestCase()
{
    QVERIFY(m_keyDir.isValid());
    QVERIFY(TestPluginSigning::makeRsaKey(m_keyDir.filePath("key.pem")));
    // The manager gets only this half; the private key file is used again by the row of
    // allowedPaths that signs its plug-in.
    m_publicKey = TestPluginSigning::publicKeyOf(m_keyDir.filePath("key.pem"));
}

void TestAppJsPluginsManager::init()
{
    m_log = std::make_unique<TestLogCapture>();
    // The home comes before the host, whose options and modules folder are made from it.
    m_home = std::make_unique<EngineHome>();
    m_host = makeEngineHost(engineOptions(*m_home, m_home->modulesFolder({"downloadsweb"})));
    QVERIFY(m_host);
    m_plugins = m_home->dir.filePath("data/plugins");
    QDir().mkpath(m_plugins);
    // No manager exists at this point, so the list may be touched from the test's thread.
    m_events.clear();
}

void TestAppJsPluginsManager::cleanup()
{
    // The host is null when init failed to make it, and then there is no manager either.
    if (m_host) {
        m_host->runInNetworkThread([&] {
            // The manager goes first and in its own thread, while the host and the downloads
            // modules it was given still run. The host follows, then the home folder it worked in,
            // and last the log, which so outlives them all.
            m_manager.reset();
            m_runtimes.reset();
        });
        m_host->shutdown();
    }
    m_host.reset();
    m_home.reset();
    m_log.reset();
}

void TestAppJsPluginsManager::makeManager(bool ignoreSign)
{
    m_host->runInNetworkThread([&] {
        m_runtimes = QSharedPointer<ManagersTestRuntimes>::create();
        m_manager = QSharedPointer<AppJsPluginsManager>::create(m_plugins, m_home->dir.filePath("data/tmp/plugins"),
                                                                ignoreSign, m_host->downloadsModules(), m_runtimes,
                                                                m_publicKey);
        // A plain pointer for the lambdas: a shared one kept in a connection of the manager would
        // hold the manager alive for good.
        auto* mgr = m_manager.data();
        // The manager is also the context object, so the lambdas run in its thread, directly at
        // the signal, and end with it. That keeps m_events in the order of the signals.
        connect(mgr, &AppJsPluginsManager::loadAllInstalledPluginsFinished, mgr, [this] { m_events << "finished"; });
        connect(mgr, &AppJsPluginsManager::pluginAdded, mgr, [this](QString u) { m_events << "added " + u; });
        connect(mgr, &AppJsPluginsManager::pluginRemoved, mgr, [this](QString u) { m_events << "removed " + u; });
        // The state is read while the signal is handled, so short states are caught that polling
        // would miss. A removal gives, for example, "state good 5 removing".
        connect(mgr, &AppJsPluginsManager::pluginStateChanged, mgr, [this, mgr](QString u) {
            const auto plugin = mgr->pluginManager(u);
            // While it unloads it counts as being removed.
            m_events << QStringLiteral("state %1 %2%3")
                                .arg(u)
                                .arg(plugin ? plugin->state() : -1)
                                .arg(mgr->installState(u) == AppAbstractPluginsManager::Uninstalling ? " removing" : "");
        });
        connect(mgr, &AppJsPluginsManager::installerMissingComponents, mgr, [this](QString) { m_events << "missing"; });
        connect(mgr, &AppJsPluginsManager::installerError, mgr,
                [this](bool install, QString, QString path, QString uuid, AbstractError e, QStringList) {
                    // The order is install flag, code, source, path and uuid, as in "error 1 5
                    // appjspluginsmanager,130 [] []". The unnamed arguments are left out.
                    m_events << QStringLiteral("error %1 %2 %3 [%4] [%5]")
                                        .arg(install)
                                        .arg(e.code)
                                        .arg(QString::fromStdString(e.source), path, uuid);
                });
    });
}

void TestAppJsPluginsManager::loadsInstalledAndRemoves()
{
    writeManagersPlugin(m_plugins + "/good", managersManifest("good"));
    // Asks for a newer API than the manager accepts, so this plug-in is found and listed but ends
    // in state 4.
    QJsonObject api10 = managersManifest("api10");
    api10["minApiVersion"] = 10;
    writeManagersPlugin(m_plugins + "/api10", api10);
    // A second folder of a uuid already found is ignored.
    writeManagersPlugin(m_plugins + "/zz-good-copy", managersManifest("good"));
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    QTRY_COMPARE_WITH_TIMEOUT(events().count("finished"), 1, 20000);
    // The start may stop waiting for a slow plug-in, so each state is told as it
    // comes, and the end of the first load once, when the last one has settled.
    QCOMPARE(events().filter("state good 3").size(), 1);
    QVERIFY(events().indexOf("finished") > events().indexOf("state api10 4"));
    // Marks where the events of the first load end, so that the removal below can be compared on
    // its own.
    const int afterFirstLoad = events().size();
    QCOMPARE(state("good"), 3);
    QCOMPARE(state("api10"), 4);
    QCOMPARE(net([&] { return m_manager->pluginManager("api10")->error().code; }), 6);
    // The text may reach the captured log a little later than the state changes, so it is polled
    // for.
    QTRY_VERIFY(m_log->text().contains("[AppJsPluginManager]: Plugin api10: failed to load: unsupported API version"));
    QTRY_VERIFY(m_log->text().contains("[AbstractDownloadsModules]: loaded modules pack (good): count: 2"));
    QStringList uids = net([&] { return m_manager->pluginManager("good")->downloadsModulesUids(); });
    // Sorted, so the order in which the manager lists them does not matter; the expected pair must
    // be in sorted order too.
    uids.sort();
    QCOMPARE(uids,
             (QStringList{JsPluginDownloadsModulesManager::mediaModuleUid("good"),
                          JsPluginDownloadsModulesManager::batchModuleUid("good")}));
    // Whichever folder of "good" came first is the plug-in; the other is left alone.
    const QString goodFolder = net([&] { return m_manager->pluginManager("good")->path(); });
    // The order in which the folders are found is not fixed, so the test takes either and works
    // out which one must remain at the end.
    const QString copy = goodFolder.endsWith("/good") ? "zz-good-copy" : "good";
    QVERIFY(goodFolder == m_plugins + "/good" || goodFolder == m_plugins + "/zz-good-copy");
    // A second request must not announce the end of loading again.
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    QCOMPARE(events().count("finished"), 1);

    m_host->runInNetworkThread([&] { m_manager->uninstallPlugin("good"); });
    QTRY_VERIFY_WITH_TIMEOUT(events().contains("removed good"), 20000);
    // A loaded plug-in is unloaded first, through 5 and 0, and both changes already count as part
    // of the removal. "removed" comes last.
    QCOMPARE(events().mid(afterFirstLoad), (QStringList{"state good 5 removing", "state good 0 removing", "removed good"}));
    // 3 is the answer for a uuid that is gone, while installs sees 1 for one that is installed.
    QCOMPARE(net([&] { return m_manager->installState("good"); }), 3);
    QVERIFY(!QFileInfo::exists(goodFolder));
    QVERIFY(!net([&] { return m_host->downloadsModules()->hasModulesPack("good"); }));
    // Not loaded: removed by the installer's worker at once.
    m_host->runInNetworkThread([&] { m_manager->uninstallPlugin("api10"); });
    QTRY_COMPARE_WITH_TIMEOUT(events().last(), QString("removed api10"), 20000);
    // The pattern keeps names without a slash, that is the direct children of the plug-ins folder.
    // The second folder of "good" must still be there although the uuid was removed.
    QCOMPARE(tree(m_plugins).filter(QRegularExpression("^[^/]*$")), QStringList{copy});
}

void TestAppJsPluginsManager::loadChecks_data()
{
    QTest::addColumn<int>("api");
    QTest::addColumn<int>("features");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("line");
    // The highest values still accepted; each of the next rows goes one over in a single field, 10
    // instead of 9 or 4 instead of 3.
    QTest::newRow("api 9, features 3") << 9 << 3 << 3 << "" << "";
    QTest::newRow("api 10") << 10 << 1 << 4 << "appjspluginmanager,94" << "unsupported API version";
    QTest::newRow("features 4") << 1 << 4 << 4 << "appjspluginmanager,103" << "unsupported features level";
}

void TestAppJsPluginsManager::loadChecks()
{
    QFETCH(int, api);
    QFETCH(int, features);
    QFETCH(int, expected);
    QFETCH(QString, source);
    QFETCH(QString, line);
    QJsonObject manifest = managersManifest("c");
    manifest["minApiVersion"] = api;
    manifest["minFeaturesLevel"] = features;
    writeManagersPlugin(m_plugins + "/c", manifest);
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    QTRY_COMPARE_WITH_TIMEOUT(state("c"), expected, 20000);
    const AbstractError error = net([&] { return m_manager->pluginManager("c")->error(); });
    QCOMPARE(QString::fromStdString(error.source), source);
    // Both refusals share code 6, so only the source and the log line tell which limit was
    // exceeded.
    QCOMPARE(error.code, source.isEmpty() ? 0 : 6);
    if (!line.isEmpty())
        QTRY_VERIFY(m_log->text().contains("[AppJsPluginManager]: Plugin c: failed to load: " + line));

    // Loading again while loaded or failed: only a loaded one refuses, with its line.
    m_host->runInNetworkThread([&] { m_manager->pluginManager("c")->loadPlugin(); });
    QCOMPARE(state("c"), expected);
    if (expected == 3)
        QTRY_VERIFY(m_log->text().contains("[AppJsPluginManager]: Plugin c: failed to load: invalid state"));
}

void TestAppJsPluginsManager::waitsForRuntime()
{
    QJsonObject manifest = managersManifest("py");
    manifest["dependencies"] = QJsonObject{{"python", QJsonObject{{"minVersion", "3.0"}}}};
    writeManagersPlugin(m_plugins + "/py", manifest);
    QJsonObject unknown = managersManifest("ruby");
    unknown["dependencies"] = QJsonObject{{"ruby", QJsonObject{}}};
    writeManagersPlugin(m_plugins + "/ruby", unknown);
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    // Read without polling: plug-ins that wait for a runtime count as settled, so they don't delay
    // the end of the first load.
    QCOMPARE(events().last(), QString("finished"));
    QCOMPARE(state("py"), 1);
    // Waiting is not a failure, so no error is set.
    QCOMPARE(net([&] { return m_manager->pluginManager("py")->error().code; }), 0);

    m_host->runInNetworkThread([&] {
        // The set is filled before the signal, so that a check made in answer to it finds python.
        // "ruby" is added as well, to show that being installed does not help a name nobody knows.
        m_runtimes->installed << "python" << "ruby";
        emit m_runtimes->dependencyInstalled();
    });
    QTRY_COMPARE_WITH_TIMEOUT(state("py"), 3, 20000);
    // Nobody knows ruby: it waits for good.
    QCOMPARE(state("ruby"), 1);
}

void TestAppJsPluginsManager::reloadMakesNewPack()
{
    writeManagersPlugin(m_plugins + "/r", managersManifest("r"));
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    QTRY_COMPARE_WITH_TIMEOUT(state("r"), 3, 20000);
    QCOMPARE(net([&] { return m_manager->pluginManager("r")->downloadsModulesUids().size(); }), 2);
    // From here on the list holds only what the two reloads cause.
    m_host->runInNetworkThread([&] { m_events.clear(); });

    // The same pack inputs: its modules reload their scripts, the pack stays.
    QJsonObject manifest = managersManifest("r");
    manifest["version"] = "1.1";
    writeManagersPlugin(m_plugins + "/r", manifest);
    m_host->runInNetworkThread([&] { m_manager->pluginManager("r")->reload(); });
    // Read at once, without polling: this reload never leaves the loaded state. The version on the
    // next line shows that the manifest was read again all the same.
    QCOMPARE(state("r"), 3);
    QCOMPARE(net([&] { return m_manager->pluginManager("r")->info()->version(); }), QString("1.1"));

    // No playlist parser any more: a pack made from the new manifest.
    manifest["version"] = "2.0";
    manifest["mediaListParser"] = false;
    writeManagersPlugin(m_plugins + "/r", manifest);
    m_host->runInNetworkThread([&] { m_manager->pluginManager("r")->reload(); });
    // Waiting for state 3 could end too early, as the plug-in was in that state before the reload.
    // Four state events can only be there once the new pack has gone through 5, 0, 2 and 3.
    QTRY_COMPARE_WITH_TIMEOUT(events().filter("state r").size(), 4, 20000);
    // The whole list is compared, so this also shows that the reload to 1.1 sent no event.
    QCOMPARE(events(), (QStringList{"state r 5", "state r 0", "state r 2", "state r 3"}));
    QCOMPARE(net([&] { return m_manager->pluginManager("r")->downloadsModulesUids(); }),
             QStringList{JsPluginDownloadsModulesManager::mediaModuleUid("r")});
}

void TestAppJsPluginsManager::installs()
{
    const QString sources = m_home->dir.filePath("sources");
    // Packs a plug-in with the given uuid; fields in extra replace those of the basic manifest.
    auto package = [&](const QString& uuid, const QJsonObject& extra = {}) {
        QJsonObject manifest = managersManifest(uuid);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            manifest[it.key()] = it.value();
        // Only the source folder's name is cleaned: "a:b" is packed from "a_b", while its manifest
        // keeps the uuid "a:b".
        const QString folder = sources + "/" + QString(uuid).replace(':', '_').replace('/', '_');
        writeManagersPlugin(folder, manifest);
        const QString path = folder + ".zip";
        return TestPluginPackages::zipFolder(path, folder) ? path : QString();
    };
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    const QString ab = package("ab");
    m_host->runInNetworkThread([&] { m_manager->installPlugin(ab, true, false); });
    // Only the first two events are compared, since the state changes of the new plug-in follow
    // them at their own pace.
    QTRY_COMPARE_WITH_TIMEOUT(events().mid(0, 2), (QStringList{"finished", "added ab"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(state("ab"), 3, 20000);
    QCOMPARE(net([&] { return m_manager->installState("ab"); }), 1);
    m_host->runInNetworkThread([&] { m_events.clear(); });

    // Nothing of these reaches the disk or the plug-in of "ab".
    const QString missing = package("needs-deno", {{"dependencies", QJsonObject{{"deno", QJsonObject{}}}}});
    const QString dangerous = package("danger", {{"permissions", QJsonArray{"launchPython"}}});
    // A uuid of only dots and a space, which is refused with code 7 before anything is written.
    const QString dots = package(". .");
    m_host->runInNetworkThread([&] {
        m_manager->installPlugin(ab, true, false);
        m_manager->installPlugin(package("a:b"), true, false);
        m_manager->installPlugin(dots, true, false);
        m_manager->installPlugin(missing, true, false);
        m_manager->installPlugin(dangerous, true, false);
        m_manager->installPlugin(sources + "/no-such.zip", true, false);
    });
    // The unpacked package's verdict comes from the installer's worker, after those made at the call.
    QTRY_COMPARE_WITH_TIMEOUT(events().size(), 6, 20000);
    // Not quite the order of the calls: "danger" was asked before no-such.zip but is reported
    // after it, since its verdict comes with the unpacking. It is also the only refusal that names
    // a folder and a uuid.
    QCOMPARE(events(),
             (QStringList{"error 1 5 appjspluginsmanager,130 [] []", "error 1 5 appjspluginsmanager,138 [] []",
                          "error 1 7 appjspluginsmanager,136 [] []", "missing",
                          "error 1 1 appjsplugininstaller,55 [] []",
                          "error 1 4 appjsplugininstaller,90 [" + m_plugins + "/danger] [danger]"}));
    // The folder made by the first install is the only one, so the refused packages left neither
    // plug-ins nor temporary folders.
    QCOMPARE(tree(m_plugins), (QStringList{"ab", "ab/manifest.json", "ab/parser.js"}));
    QCOMPARE(state("ab"), 3);
    QCOMPARE(net([&] { return m_manager->pluginsUuids(); }), QStringList{"ab"});
    // Consent given: installed and loaded.
    m_host->runInNetworkThread([&] { m_manager->installPlugin(dangerous, false, false); });
    // The same package as above: turning off the permission check is all that changed.
    QTRY_COMPARE_WITH_TIMEOUT(state("danger"), 3, 20000);
}

// A package whose read waits for a writer (a FIFO) holds the installer's
// worker, never the manager's thread: installPlugin returns, a call queued
// after it runs first, and an install asked behind it waits its turn.
void TestAppJsPluginsManager::slowPackageHoldsNoThread()
{
    const QString sources = m_home->dir.filePath("sources");
    writeManagersPlugin(sources + "/ab", managersManifest("ab"));
    const QString ab = sources + "/ab.zip";
    QVERIFY(TestPluginPackages::zipFolder(ab, sources + "/ab"));
    const QString slow = sources + "/slow.zip";
    // Opening a FIFO for reading blocks until a writer opens it, which makes the read of this
    // package as slow as the test wants.
    QCOMPARE(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    makeManager();
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    // Released by the probe, so the writer does not let the read end before the manager's thread
    // has shown that it is free.
    QSemaphore probed;
    std::thread writer([&] {
        // Read on the manager's thread, the probe cannot come first: the wait's bound lets the read end.
        probed.tryAcquire(1, 20000);
        const QDeadlineTimer deadline(20000);
        int fd = -1;
        while (fd < 0 && !deadline.hasExpired()) {
            // With O_NONBLOCK this open fails while nobody reads, instead of blocking, so it is
            // tried again every 10 ms until the installer has opened the FIFO. The deadline makes
            // sure the thread ends and can be joined even if no reader comes.
            fd = ::open(QFile::encodeName(slow).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                QThread::msleep(10);
        }
        // Closed unwritten: the reader meets the end.
        if (fd >= 0)
            ::close(fd);
    });
    // Both installs and the "returned" mark belong to one call, so the probe queued at its end
    // can't run until both have been asked for.
    m_host->runInNetworkThread([&] {
        m_manager->installPlugin(slow, true, false);
        m_manager->installPlugin(ab, true, false);
        m_events << "returned";
        QMetaObject::invokeMethod(
            m_manager.data(),
            [&] {
                m_events << "probe";
                probed.release();
            },
            Qt::QueuedConnection);
    });
    QTRY_COMPARE_WITH_TIMEOUT(state("ab"), 3, 30000);
    writer.join();
    // "probe" before the error shows that the manager's thread was free during the read, and
    // "added ab" after it that the second install waited. The FIFO ends without data and fails
    // with the same source as the missing archive in installs.
    QCOMPARE(events().mid(0, 5), (QStringList{"finished", "returned", "probe",
                                              "error 1 1 appjsplugininstaller,55 [] []", "added ab"}));
}

// granted is whether the plug-in's module gets the folder it asks for, signedAfterLoad what
// isSigned says. They differ in the fourth row: with signatures ignored an unsigned plug-in gets
// its paths but is still not called signed.
void TestAppJsPluginsManager::allowedPaths_data()
{
    QTest::addColumn<bool>("ignoreSign");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("signedAfterLoad");
    QTest::newRow("unsigned") << false << "" << false << false;
    QTest::newRow("a signature that does not verify") << false << "bad" << false << false;
    QTest::newRow("signed") << false << "good" << true << true;
    QTest::newRow("unsigned, signature ignored") << true << "" << true << false;
    // Never checked: the file's presence is all that is known.
    QTest::newRow("a bad signature, ignored") << true << "bad" << true << true;
}

void TestAppJsPluginsManager::allowedPaths()
{
    QFETCH(bool, ignoreSign);
    QFETCH(QString, signature);
    QFETCH(bool, granted);
    QFETCH(bool, signedAfterLoad);
    const QString outside = m_home->dir.filePath("shared-folder");
    QDir().mkpath(outside);
    QJsonObject manifest = managersManifest("paths");
    // %HOME% has to come out as the test's home folder, since the expected path is the absolute
    // one made above.
    manifest["allowedPaths"] = QJsonArray{"%HOME%/shared-folder"};
    writeManagersPlugin(m_plugins + "/paths", manifest);
    // 384 bytes is the length of a real signature by the 3072-bit test key, 3072 / 8, so it is the
    // content that fails and not the size.
    if (signature == "bad")
        writeFile(m_plugins + "/paths/signature.dat", QByteArray(384, 'x'));
    else if (signature == "good")
        QVERIFY(TestPluginSigning::signFolder(m_plugins + "/paths", m_keyDir.filePath("key.pem")));
    makeManager(ignoreSign);
    // Making the manager finds nothing by itself; the folder is looked through when loading is
    // asked for.
    QCOMPARE(net([&] { return m_manager->pluginsUuids().size(); }), 0);
    m_host->runInNetworkThread([&] { m_manager->loadAllInstalledPlugins(); });
    QTRY_COMPARE_WITH_TIMEOUT(state("paths"), 3, 20000);
    const QStringList paths = net([&] {
        const auto module = m_host->downloadsModules()->keeper()->module(JsPluginDownloadsModulesManager::mediaModuleUid("paths"));
        // The cast gives null for a missing module or one of another type. The text "no module"
        // keeps that apart from an empty list, which the rows without a grant expect.
        const auto* js = qobject_cast<const JspAbstractDaZorezirerModule*>(module.data());
        return js ? js->allowedPaths() : QStringList{"no module"};
    });
    QCOMPARE(paths, granted ? QStringList{outside} : QStringList());
    QCOMPARE(net([&] { return m_manager->pluginManager("paths")->isSigned(); }), signedAfterLoad);
}

QTEST_GUILESS_MAIN(TestAppJsPluginsManager)
#include "tst_appjspluginsmanager.moc"
