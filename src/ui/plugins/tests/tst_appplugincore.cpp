/*
 * Tests the plug-in core apart from any real plug-in: wording for dangerous permissions, finding
 * missing runtimes, vetting an archive's entries, reading a file through a small window, and a
 * helper that mirrors plug-in information across threads. Small fakes stand in for the plug-in
 * information, the runtimes and the managers; they answer from public fields that the tests fill
 * in directly. The archive and window tests work on real files in temporary folders. The last test
 * moves its fake manager to another thread and from then on changes it only there.
 */
#include "appabstractplugininfo.h"
#include "appabstractpluginmanager.h"
#include "appabstractpluginsinfoshelper.h"
#include "appabstractpluginsmanager.h"
#include "apppluginrequirements.h"
#include "archiveentriescheck.h"
#include "qt/misc/abstractdependencyinstallmanager.h"
#include "qt/misc/abstractdependencymanager.h"
#include "testfiles.h"
#include "testpluginpackages.h"
#include "windowedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using TestPluginPackages::Entry;

namespace {

// A plug-in's information as plain values.
class CoreTestInfo : public AppAbstractPluginInfo
{
public:
    // Written directly by the tests. The uuid doubles as the name, and the getters without a field
    // return fixed values.
    QString m_uuid, m_version;
    QList<DependencyInfo> m_dependencies;
    QString uuid() const override { return m_uuid; }
    QString name() const override { return m_uuid; }
    QString version() const override { return m_version; }
    QString description() const override { return {}; }
    QUrl iconUrl() const override { return {}; }
    QList<DependencyInfo> dependencies() const override { return m_dependencies; }
    QSet<QString> permissions() const override { return {}; }
    QUrl updateUrl() const override { return {}; }
    int minApiVersion() const override { return 1; }
    int minFeaturesLevel() const override { return 1; }
};

// Does nothing when asked to install; the tests only need a non-null pointer that says an
// installer exists.
class CoreTestInstaller : public AbstractDependencyInstallManager
{
public:
    InstallerComponent component() const override { return {}; }
    int stage() const override { return NotStarted; }
    int stageState() const override { return 0; }
    AbstractError error() const override { return {}; }
    void install() override {}
    void abort() override {}
};

// Knows the runtimes of its table: name -> (installed version, has installer).
class CoreTestDependencies : public AbstractDependencyManager
{
public:
    struct Runtime
    {
        int installedMajor = 0; // 0: not installed
        bool installer = false;
    };
    QHash<QString, Runtime> runtimes;

    // Being in the table is enough to be known, so a runtime with installedMajor 0 is known but
    // not installed.
    bool isKnownDependency(const DependencyInfo& d) const override { return runtimes.contains(d.name); }
    bool checkDependency(const DependencyInfo& d) const override
    {
        // An unknown name gives a default Runtime with major 0, so it counts as not satisfied even
        // without a minimum version.
        const int major = runtimes.value(d.name).installedMajor;
        // Only the major part is compared: with 3 installed, "3.8" becomes 3 and is met, while "4"
        // is not. An empty minimum accepts whatever is installed.
        return major > 0 && (d.minVersion.isEmpty() || major >= d.minVersion.section('.', 0, 0).toInt());
    }
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& d) const override
    {
        return runtimes.value(d.name).installer ? QSharedPointer<AbstractDependencyInstallManager>(new CoreTestInstaller)
                                                : nullptr;
    }
    QUrl dependencyIconUrl(const DependencyInfo&) const override { return {}; }
    QString dependencyDescription(const DependencyInfo& d) const override { return "about " + d.name; }
    QUrl dependencyWebPageUrl(const DependencyInfo& d) const override
    {
        // The blank in the path is there for the percent-encoding check in missingComponents().
        return d.name == "deno" ? QUrl("https://deno.test/a b") : QUrl();
    }
};

class CoreTestPluginManager : public AppAbstractPluginManager
{
public:
    CoreTestInfo m_info;
    // Points into this object, so the result is valid only as long as the manager lives.
    const AppAbstractPluginInfo* info() const override { return &m_info; }
    int state() const override { return 0; }
    AbstractError error() const override { return {}; }
    bool isOk() const override { return true; }
    QString path() const override { return {}; }
    QStringList downloadsModulesUids() const override { return {}; }
    bool isSigned() const override { return false; }
    bool checkSignature() override { return false; }
    void loadPlugin() override {}
    void unloadPlugin() override {}
    void reload() override {}
};

// Plug-ins kept in a hash; changes are made in the manager's thread by the test.
class CoreTestPluginsManager : public AppAbstractPluginsManager
{
public:
    // A QHash has no fixed order, so pluginsUuids() may list the uuids in any order.
    QHash<QString, QSharedPointer<CoreTestPluginManager>> plugins;
    QStringList pluginsUuids() const override { return plugins.keys(); }
    QSharedPointer<AppAbstractPluginManager> pluginManager(const QString& uuid) const override
    {
        return plugins.value(uuid);
    }
    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString&, AbstractError&) const override { return {}; }
    int installState(const QString&) const override { return NotInstalled; }
    QSharedPointer<AppAbstractPluginInstaller> installer() const override { return {}; }
    void loadAllInstalledPlugins() override {}
    void installPlugin(QString, bool, bool) override {}
    void uninstallPlugin(QString) override {}

    // Adds a plug-in or replaces one with a new manager, then sends the signal that fits. Call it
    // in the manager's thread once the manager has been moved.
    void put(const QString& uuid, const QString& version)
    {
        auto manager = QSharedPointer<CoreTestPluginManager>::create();
        manager->m_info.m_uuid = uuid;
        manager->m_info.m_version = version;
        // Has to be read before insert(); afterwards the uuid is always present and pluginAdded
        // would never be sent.
        const bool added = !plugins.contains(uuid);
        plugins.insert(uuid, manager);
        // The signal follows the change, so a listener that asks back at once finds the new
        // version.
        if (added)
            emit pluginAdded(uuid);
        else
            emit pluginInfoChanged(uuid);
    }
};

} // namespace

class TestAppPluginCore : public QObject
{
    Q_OBJECT
private slots:
    void permissions();
    void missingComponents();
    void archiveEntries_data();
    void archiveEntries();
    void archiveUnreadable();
    void windowedReads();
    void infosHelperAcrossThreads();
};

void TestAppPluginCore::permissions()
{
    // The result has an order of its own, Python before Deno, whatever the order of the input;
    // other permissions are dropped.
    QCOMPARE(dangerousPermissions({"launchDeno", "other", "launchPython"}), (QStringList{"launchPython", "launchDeno"}));
    // Names are matched with their exact case.
    QCOMPARE(dangerousPermissions({"LaunchPython", "launchdeno", "other"}), QStringList());
    QStringList names{"kept"}, descriptions;
    dangerousPermissionsTexts({"launchDeno", "unknown", "launchPython"}, names, descriptions);
    // The texts are appended, so "kept" stays in front. An empty entry parts the two permissions
    // in both lists, and the unknown one adds nothing.
    QCOMPARE(names, (QStringList{"kept", "Launch Deno (JavaScript runtime)", "", "Launch Python code"}));
    QCOMPARE(descriptions,
             (QStringList{"Allows to execute arbitrary code.", "", "Allows to execute arbitrary code."}));
}

void TestAppPluginCore::missingComponents()
{
    CoreTestDependencies deps;
    deps.runtimes.insert("python", {3, false});
    deps.runtimes.insert("deno", {0, true});
    CoreTestInfo info;
    // python 3 satisfied; deno not installed; "ruby" unknown though nothing says it is absent.
    info.m_dependencies = {{"python", "3.8"}, {"deno", "2.0"}, {"ruby", ""}, {"python", "4"}};

    // Each requirement is judged alone and keeps its place: python 3 meets "3.8" but not "4", so
    // python is listed once.
    QCOMPARE(missingDependencies(info, deps, false), (QList<DependencyInfo>{{"deno", "2.0"}, {"ruby", ""}, {"python", "4"}}));
    // With true, only what has an installer remains. Python is known but has none, so it drops out
    // just as the unknown ruby does.
    QCOMPARE(missingDependencies(info, deps, true), (QList<DependencyInfo>{{"deno", "2.0"}}));
    QVERIFY(!hasAllDependencies(info, deps));
    // ruby and python 4 have no installer.
    QVERIFY(!hasInstallerForAllMissing(info, deps));

    const PluginMissingComponents all = missingComponentsInfo(info, deps, false);
    // "or higher" is added only where a minimum version is given, so ruby stands alone.
    QCOMPARE(all.components, (QStringList{"deno 2.0 or higher", "ruby", "python 4 or higher"}));
    QCOMPARE(all.componentsDescriptions, (QStringList{"about deno", "about ruby", "about python"}));
    // A component without a web page gets an empty string, which keeps the three lists in step by
    // index. The blank in the URL comes out as %20.
    QCOMPARE(all.componentsWebPageUrls, (QStringList{"https://deno.test/a%20b", "", ""}));
    QCOMPARE(missingComponentsInfo(info, deps, true).components, QStringList{"deno 2.0 or higher"});

    // Deno is still missing, but it is now the only one and has an installer.
    info.m_dependencies = {{"deno", ""}};
    QVERIFY(hasInstallerForAllMissing(info, deps));
    // Nothing is missing here, so "an installer for all missing" holds although python has no
    // installer.
    info.m_dependencies = {{"python", ""}};
    QVERIFY(hasAllDependencies(info, deps));
    QVERIFY(hasInstallerForAllMissing(info, deps));
    QCOMPARE(missingComponentsInfo(info, deps, false).components, QStringList());
}

void TestAppPluginCore::archiveEntries_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<int>("expected");
    const auto inside = int(ArchiveEntriesCheck::Inside);
    const auto outside = int(ArchiveEntriesCheck::Outside);
    const auto large = int(ArchiveEntriesCheck::TooLarge);
    const QList<Entry> fine{{"manifest.json", "{}"}, {"lib/", ""}, {"lib/a.js", "12345"}};
    // The contents add up to 2 + 0 + 5 = 7 bytes, so a total equal to the bound is still accepted;
    // the next row allows 6 and fails.
    QTest::newRow("plain files and folders") << fine << qint64(7) << inside;
    QTest::newRow("sizes add up past the bound") << fine << qint64(6) << large;
    QTest::newRow("one entry past the bound") << QList<Entry>{{"a", QByteArray(100, 'x')}} << qint64(99) << large;
    QTest::newRow("parent entry") << QList<Entry>{{"a", "1"}, {"../x", "2"}} << qint64(100) << outside;
    // One step down and two up ends one level above the target folder.
    QTest::newRow("nested parent entry") << QList<Entry>{{"ok/../../x", "2"}} << qint64(100) << outside;
    // "lib/.." leads back to the target folder itself and not above it, yet its ".." part is
    // enough for a refusal.
    QTest::newRow("ends in a parent part") << QList<Entry>{{"lib/a", "1"}, {"lib/..", ""}} << qint64(100) << outside;
    // Dots count only when ".." is a whole part of the path, not when they begin or sit inside a
    // longer name.
    QTest::newRow("dots within names") << QList<Entry>{{"a..b", "1"}, {"..c/...d", "2"}, {"e/..f", "3"}}
                                       << qint64(100) << inside;
    // Backslashes are taken as separators too; read as plain characters, this would be one
    // harmless-looking name.
    QTest::newRow("backslash parent") << QList<Entry>{{"ok\\..\\..\\x", "2"}} << qint64(100) << outside;
    QTest::newRow("absolute entry") << QList<Entry>{{"/abs/x", "2"}} << qint64(100) << outside;
    // The third field makes the entry a link with its content as the target. Unpacked in order,
    // the second entry would be written through it into /etc.
    QTest::newRow("link entry") << QList<Entry>{{"l", "/etc", true}, {"l/passwd", "x"}} << qint64(100) << outside;
    // A link is refused even when its target would stay inside the folder.
    QTest::newRow("link to a sibling") << QList<Entry>{{"l", "a", true}} << qint64(100) << outside;
    const auto duplicate = int(ArchiveEntriesCheck::Duplicate);
    QTest::newRow("two manifests") << QList<Entry>{{"manifest.json", "{}"}, {"a.js", "1"}, {"manifest.json", "{}"}}
                                   << qint64(100) << duplicate;
    // Paths are compared after tidying, so the doubled slash does not make a second file.
    QTest::newRow("same path spelt twice") << QList<Entry>{{"lib/a.js", "1"}, {"lib//a.js", "2"}} << qint64(100)
                                           << duplicate;
    QTest::newRow("folder twice") << QList<Entry>{{"lib/", ""}, {"lib/", ""}} << qint64(100) << duplicate;
}

void TestAppPluginCore::archiveEntries()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(qint64, bound);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString archive = dir.filePath("p.zip");
    QVERIFY(TestPluginPackages::writeZip(archive, entries));
    QCOMPARE(int(checkArchiveEntries(archive, dir.filePath("out"), bound)), expected);
    // Checking must only read: the target folder does not exist beforehand and must not be
    // created.
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));
}

void TestAppPluginCore::archiveUnreadable()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("p.zip");
    writeFile(archive, "this is no archive");
    QCOMPARE(checkArchiveEntries(archive, dir.path(), 100), ArchiveEntriesCheck::Unreadable);
    QVERIFY(TestPluginPackages::writeZip(archive, {{"a", "1"}, {"b", "2"}}));
    QFile file(archive);
    // A zip ends with a directory of its entries and a closing record of 22 bytes. Cutting 30
    // bytes removes that record and part of the directory, while the entries' own data at the
    // front stays.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() - 30));
    file.close();
    QCOMPARE(checkArchiveEntries(archive, dir.path(), 100), ArchiveEntriesCheck::Unreadable);
    QCOMPARE(checkArchiveEntries(dir.filePath("missing.zip"), dir.path(), 100), ArchiveEntriesCheck::Unreadable);
}

// Reads that start before, inside and past a window, cross its end or the
// file's, and one longer than a window, each give the file's own bytes.
void TestAppPluginCore::windowedReads()
{
    QTemporaryDir dir;
    QByteArray bytes;
    // The pattern repeats only after 26 bytes, so data taken from a neighbouring 7-byte window
    // would not match.
    for (int i = 0; i < 50; ++i)
        bytes += char('A' + i % 26);
    writeFile(dir.filePath("f"), bytes);
    WindowedFile file(dir.filePath("f"), 7);
    // The file is for reading only, and the refused attempt must not spoil the open() that
    // follows.
    QVERIFY(!file.open(QIODevice::ReadWrite));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 50);
    // The order matters as the window is carried from one read to the next: {1, 3} goes back after
    // {5, 4}, and {9, 1} goes back from the end. {48, 10} gets just 2 bytes, and {50, 3} gets
    // none.
    const QList<QPair<qint64, qint64>> reads{{3, 2}, {5, 4}, {1, 3}, {20, 25}, {48, 10}, {0, 50}, {50, 3}, {9, 1}};
    for (const auto& [at, length] : reads) {
        QVERIFY(file.seek(at));
        // mid() also stops at the end of the data, so it gives the expected bytes for the short
        // reads as well.
        QCOMPARE(file.read(length), bytes.mid(at, length));
        QCOMPARE(file.pos(), qMin<qint64>(at + length, 50));
    }
    QVERIFY(!file.seek(-1));
    file.close();
    QVERIFY(!WindowedFile(dir.filePath("missing")).open(QIODevice::ReadOnly));
}

void TestAppPluginCore::infosHelperAcrossThreads()
{
    QThread thread;
    // The thread's event loop has to run before anything is posted to it, or the blocking calls
    // below would wait for ever.
    thread.start();
    auto manager = QSharedPointer<CoreTestPluginsManager>::create();
    manager->put("b", "2.0");
    manager->put("a", "1.0");
    // An object can be pushed to another thread only from the one it lives in, so both plug-ins
    // are put in before this, directly.
    manager->moveToThread(&thread);
    // Runs the function in the manager's thread and waits for it. Called from that same thread it
    // would deadlock.
    auto inThread = [&](auto f) { QMetaObject::invokeMethod(manager.data(), f, Qt::BlockingQueuedConnection); };

    {
        // Complete on return, though the manager answers from its own thread.
        AppAbstractPluginsInfosHelper helper(manager);
        // Sorted, although the manager's hash has no order.
        QCOMPARE(helper.pluginsUuids(), (QStringList{"a", "b"}));
        QCOMPARE(helper.pluginVersion("b"), QString("2.0"));
        QCOMPARE(helper.pluginVersion("c"), QString());

        // This thread runs no event loop between these calls and the checks below, so the helper
        // must have taken each change in by the time the call returns.
        inThread([&] { manager->put("c", ""); });
        inThread([&] { manager->put("a", "1.1"); });
        // The entry goes before the signal is sent, so a listener that asks back no longer finds
        // "b".
        inThread([&] {
            manager->plugins.remove("b");
            emit manager->pluginRemoved("b");
        });
        QCOMPARE(helper.pluginsUuids(), (QStringList{"a", "c"}));
        QCOMPARE(helper.pluginVersion("a"), QString("1.1"));
        QCOMPARE(helper.pluginVersion("b"), QString());
    }
    // Must come before quit(): only the manager's own thread can hand it back, and that needs a
    // running event loop. The helper is already gone by then.
    inThread([&] { manager->moveToThread(QCoreApplication::instance()->thread()); });
    thread.quit();
    // Destroying a QThread that is still running aborts the program, so the end is waited for.
    thread.wait();
    // A helper over a manager that is gone is empty.
    QWeakPointer<AppAbstractPluginsManager> gone = manager;
    manager.reset();
    QCOMPARE(AppAbstractPluginsInfosHelper(gone).pluginsUuids(), QStringList());
}

QTEST_GUILESS_MAIN(TestAppPluginCore)
#include "tst_appplugincore.moc"
