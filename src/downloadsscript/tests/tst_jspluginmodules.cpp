/*
 * Runs plug-in modules for real, from a folder on disk to a started script engine. writePlugin()
 * writes a manifest and a script into a temporary folder, pluginAt() loads it, a provider makes
 * modules by uid, and runInitialize() starts them. Only after that start do a module's answers
 * come from the script, so most tests check the start's outcome before they ask about URLs. Other
 * tests cover who owns a uid, which script files are accepted, temporary folders, options set
 * across threads, reloading, and the built-in plug-ins found through environment variables.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "fakedownload.h"
#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"
#include "jsbuiltinpluginsdownloadsmoduleentry.h"
#include "jspdazorezirermodule.h"
#include "jsplugindownloadsmodulesmanager.h"
#include "jsplugininfo.h"
#include "jspluginsdownloadsmodulesmanager.h"
#include "jspluginsenummgr.h"
#include "jspmsbatchdownloadsmodule.h"
#include "inet/qt/download/abstractnewdownloadssource.h"
#include "msbatchdownload.h"
#include "msdownload.h"
#include "qt/misc/qtpythonmanager.h"

namespace {

// A plug-in whose media parser takes "https://site.example/..." pages and whose
// playlist parser takes ".../list" pages; a query interval of 250 ms.
const QByteArray kParsers =
    "var msParser = { isSupportedSource: function(u) { return u.indexOf('https://site.example/') === 0; },"
    " supportedSourceCheckPriority: function() { return 7; },"
    " minIntevalBetweenQueryInfoDownloads: function() { return 250; },"
    " overrideUrlPolicy: function(u) { return true; },"
    " isPossiblySupportedSource: function(o) { return (o.contentType === '' && o.resourceSize === -1)"
    "   || (o.contentType === 'text/html' && o.resourceSize === 1234); } };\n"
    "var msBatchVideoParser = { isSupportedSource: function(u) { return /\\/list$/.test(u); },"
    " supportedSourceCheckPriority: function() { return 3; },"
    " minIntevalBetweenQueryInfoDownloads: function() { return 0; } };\n";

// What writePlugin() puts into a manifest. Passing {} gives a plug-in with both parsers and no
// permissions or allowed paths, whose uids are "downloadsscript_test-plugin_msp" and the same with
// "_batch".
struct PluginFixture
{
    QString uuid = QStringLiteral("test-plugin");
    bool media = true;
    bool list = true;
    // Must name the file that writePlugin() creates, unless a test brings its own script entry.
    QJsonArray scripts{QStringLiteral("parser.js")};
    QJsonArray permissions;
    QJsonArray allowedPaths;
};

// Writes a plug-in folder with its manifest and parser.js.
QString writePlugin(const QString& folder, const PluginFixture& plugin, const QByteArray& code = kParsers)
{
    QDir().mkpath(folder);
    const QJsonObject manifest{{"uuid", plugin.uuid},
                               {"mediaParser", plugin.media},
                               {"mediaListParser", plugin.list},
                               {"scripts", plugin.scripts},
                               {"permissions", plugin.permissions},
                               {"allowedPaths", plugin.allowedPaths}};
    // Both files close when the function returns, so the plug-in can be loaded from the returned
    // folder at once.
    QFile m(folder + "/manifest.json");
    m.open(QIODevice::WriteOnly);
    m.write(QJsonDocument(manifest).toJson());
    QFile p(folder + "/parser.js");
    p.open(QIODevice::WriteOnly);
    p.write(code);
    return folder;
}

// Each call builds a new object from the folder, so two providers made this way share no plug-in
// information.
std::shared_ptr<JsPluginInfo> pluginAt(const QString& folder)
{
    return std::make_shared<JsPluginInfo>(folder);
}

// Runs one start or stop of the module to its end.
bool runInitialize(AbstractDownloadModule& module, bool init)
{
    // The spy has to exist before initialize() is called, or a signal sent during that call would
    // be missed.
    QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
    module.initialize(init);
    // True means that the run began and ended within ten seconds, not that it succeeded: a refused
    // script also returns true here. Callers ask initFailed() for the outcome.
    return QTest::qWaitFor([&] { return !module.isInitializeRunning(); }, 10000) && !running.isEmpty();
}

// Takes a copy that it can sort, so comparisons do not depend on the order in which a provider
// lists its uids.
QStringList sorted(QList<QString> list)
{
    list.sort();
    return list;
}

} // namespace

// Each slot builds its own plug-in folders and providers; what they share is m_home and the
// process environment, which some of them change.
class tst_JsPluginModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uidTable_data();
    void uidTable();
    void modulesShareCacheAndPlugin();
    void unitedProviderLaterPluginWins();
    void scriptEntries_data();
    void scriptEntries();
    void modulesAskTheirEngine();
    void engineErrorFailsStart();
    void temporaryFolders();
    void runtimesOnlyWithPermission();
    void customOptionsFromAnotherThread();
    void reloadReplacesEngine();
    void downloadsOfTheModules();
    void builtInEntry();
    void moduleLibraryEntry();

private:
    // Holds the cache folder for the whole run, and is removed with the test object after the last
    // slot.
    QTemporaryDir m_home;
};

// Qt Test calls this once before the other slots, so the variable is in place before any module is
// started with an empty temporary root.
void tst_JsPluginModules::initTestCase()
{
    // The private temporary folder goes under the user's cache folder: this test's own.
    qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
}

void tst_JsPluginModules::uidTable_data()
{
    QTest::addColumn<bool>("media");
    QTest::addColumn<bool>("list");
    QTest::addColumn<QStringList>("uids");
    // The space in the uuid shows that it is neither escaped nor replaced in the uid.
    const QString m = "downloadsscript_u 1_msp";
    QTest::newRow("both") << true << true << QStringList{m, m + "_batch"};
    QTest::newRow("media only") << true << false << QStringList{m};
    // The playlist uid is built on the media uid even though this plug-in offers no media module.
    QTest::newRow("playlist only") << false << true << QStringList{m + "_batch"};
    QTest::newRow("neither") << false << false << QStringList{};
}

// The uuid goes into the uids as written; each uid makes its own kind of module.
void tst_JsPluginModules::uidTable()
{
    QFETCH(bool, media);
    QFETCH(bool, list);
    QFETCH(QStringList, uids);
    QTemporaryDir dir;
    PluginFixture plugin;
    plugin.uuid = "u 1";
    plugin.media = media;
    plugin.list = list;
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("p"), plugin)), QString(), false);
    QCOMPARE(sorted(provider.uniqueIds()), uids);
    QVERIFY(qobject_cast<AbstractDownloadsModulesProvider*>(&provider));

    const QString mediaUid = "downloadsscript_u 1_msp";
    // A uid that the plug-in does not offer gives a null pointer, so whether there is a module
    // must match the flag of the row.
    auto m = provider.createModule(mediaUid, {}, nullptr);
    QCOMPARE(bool(m), media);
    if (m) {
        QVERIFY(qobject_cast<JspDaZorezirerModule*>(m.get()));
        QCOMPARE(m->uniqueId(), mediaUid);
        QCOMPARE(m->sourceType(QUrl("https://x.example/")), DtVideo);
        QCOMPARE(m->sourceDescription(QUrl()), QStringLiteral("Video"));
        QCOMPARE(m->dependsByModules(), QStringList{"downloadsweb"});
    }
    auto b = provider.createModule(mediaUid + "_batch", {}, nullptr);
    QCOMPARE(bool(b), list);
    if (b) {
        auto* batch = qobject_cast<JspMsBatchDownloadsModule*>(b.get());
        QVERIFY(batch);
        // This also holds in the "playlist only" row, where the provider itself makes no module
        // for the media uid.
        QCOMPARE(batch->mediaModuleUid(), mediaUid);
        QCOMPARE(b->sourceType(QUrl()), DtPlaylist);
        QCOMPARE(b->sourceDescription(QUrl()), QStringLiteral("Playlist"));
    }
    // The whole uid has to match, including its case; a doubled "_batch" is not cut back to a
    // known uid.
    QVERIFY(!provider.createModule("downloadsscript_U 1_msp", {}, nullptr));
    QVERIFY(!provider.createModule("downloadsscript_u 1_msp_batch_batch", {}, nullptr));
}

void tst_JsPluginModules::modulesShareCacheAndPlugin()
{
    QTemporaryDir dir;
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("p"), {})), QString(), false);
    const QString uid = "downloadsscript_test-plugin_msp";
    auto a = provider.createModule(uid, {}, nullptr);
    auto b = provider.createModule(uid, {}, nullptr);
    auto c = provider.createModule(uid + "_batch", {}, nullptr);
    QVERIFY(a && b && c && a != b);
    // The casts hold because the media and the playlist module both derive from this base.
    auto* ma = static_cast<JspAbstractDaZorezirerModule*>(a.get());
    auto* mb = static_cast<JspAbstractDaZorezirerModule*>(b.get());
    auto* mc = static_cast<JspAbstractDaZorezirerModule*>(c.get());
    // The cache is checked for null first, since two modules without any cache would also compare
    // equal.
    QVERIFY(ma->cachedResults() && ma->cachedResults() == mb->cachedResults());
    QCOMPARE(mc->cachedResults(), ma->cachedResults());
    QCOMPARE(ma->pluginInfo(), provider.pluginInfo());
    QCOMPARE(mb->pluginInfo(), provider.pluginInfo());
}

// Two folders with one uuid: the uids once, owned by the plug-in the enumeration lists later.
void tst_JsPluginModules::unitedProviderLaterPluginWins()
{
    QTemporaryDir root;
    PluginFixture same;
    same.uuid = "same";
    writePlugin(root.filePath("a"), same);
    writePlugin(root.filePath("b"), same);
    PluginFixture other;
    other.uuid = "other";
    other.list = false;
    writePlugin(root.filePath("c"), other);
    const JsPluginsEnumMgr plugins(root.path());
    QCOMPARE(plugins.plugins().size(), 3);
    // The folder listing has no promised order, so the expected owner is taken from the
    // enumeration itself: each match overwrites the one before, which leaves the last.
    QString laterSame;
    for (const auto& p : plugins.plugins())
        if (p->uuid() == "same")
            laterSame = p->path();

    JsPluginsDownloadsModulesManager united(plugins, QString(), false);
    QCOMPARE(sorted(united.uniqueIds()), (QStringList{"downloadsscript_other_msp", "downloadsscript_same_msp",
                                                      "downloadsscript_same_msp_batch"}));
    QCOMPARE(united.pluginUuid("downloadsscript_other_msp"), QStringLiteral("other"));
    QCOMPARE(united.pluginUuid("downloadsscript_same_msp"), QStringLiteral("same"));
    auto m = united.createModule("downloadsscript_same_msp_batch", {}, nullptr);
    QVERIFY(m);
    QCOMPARE(static_cast<JspAbstractDaZorezirerModule*>(m.get())->pluginInfo()->path(), laterSame);
    // The plug-in "other" has no playlist parser, so its batch uid is unknown to the united
    // provider as well.
    QVERIFY(!united.createModule("downloadsscript_other_msp_batch", {}, nullptr));
    QCOMPARE(united.pluginUuid("downloadsscript_none_msp"), QString());

    JsPluginsDownloadsModulesManager empty;
    QVERIFY(empty.uniqueIds().isEmpty());
    QVERIFY(!empty.createModule("downloadsscript_same_msp", {}, nullptr));
}

// scriptEntries() puts its server's port in place of %1, and creates the files and links that the
// rows name.
void tst_JsPluginModules::scriptEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain name") << "parser.js" << true;
    QTest::newRow("sub-folder") << "lib/util.js" << true;
    // Judged by where the path ends up, not by the dots in it: this resolves to parser.js in the
    // plug-in folder.
    QTest::newRow("dots that stay inside") << "lib/../parser.js" << true;
    QTest::newRow("leaves the folder") << "../x.js" << false;
    QTest::newRow("leaves through a sub-folder") << "lib/../../x.js" << false;
    QTest::newRow("web URL") << "http://127.0.0.1:%1/x.js" << false;
    QTest::newRow("file URL") << "file:///abs/x.js" << false;
    QTest::newRow("host-relative URL") << "//127.0.0.1:%1/x.js" << false;
    QTest::newRow("absolute path") << "/abs/x.js" << false;
    QTest::newRow("link leading out") << "out.js" << false;
    QTest::newRow("folder link leading out") << "outdir/x.js" << false;
    // The manifest's script list still has one entry here, so the plug-in counts as valid and the
    // refusal comes at the start of the module.
    QTest::newRow("empty") << "" << false;
}

// Only files inside the plug-in folder become code. A refused entry fails the
// start naming it, before anything is read, fetched or evaluated.
void tst_JsPluginModules::scriptEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    // A real listener on the loopback address: any attempt to fetch a URL entry would show up as a
    // pending connection.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // arg() is used only where there is a place to fill, because Qt prints a warning when there is
    // none.
    entry = entry.contains("%1") ? entry.arg(server.serverPort()) : entry;

    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    QDir().mkpath(outside);
    QFile x(outside + "/x.js");
    QVERIFY(x.open(QIODevice::WriteOnly));
    // The file outside holds a working parser. If a link to it were followed, the module would
    // start and support the URL, and the test would fail.
    x.write(kParsers);
    x.close();
    PluginFixture plugin;
    plugin.scripts = QJsonArray{entry};
    const QString folder = writePlugin(dir.filePath("p"), plugin);
    QDir().mkpath(folder + "/lib");
    // Needs the lib folder made just before, as QFile::copy() does not create folders.
    QFile::copy(folder + "/parser.js", folder + "/lib/util.js");
    QVERIFY(QFile::link(outside + "/x.js", folder + "/out.js"));
    QVERIFY(QFile::link(outside, folder + "/outdir"));

    JsPluginDownloadsModulesManager provider(pluginAt(folder), QString(), false);
    auto module = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
    QVERIFY(runInitialize(*module, true));
    // runInitialize() succeeds for accepted and refused entries alike; this is where the two part.
    QCOMPARE(module->initFailed(true), !accepted);
    if (accepted) {
        QVERIFY(module->supportedSource(QUrl("https://site.example/v")));
    } else {
        QCOMPARE(module->error().category, std::string("GenericError"));
        QCOMPARE(module->error().code, 9);
        QVERIFY2(QString::fromStdString(module->error().description).contains('"' + entry + '"'),
                 module->error().description.c_str());
        QVERIFY(QString::fromStdString(module->error().source).startsWith("jsplugincodeurls,"));
        QVERIFY(!module->supportedSource(QUrl("https://site.example/v")));
        // Runs the event loop for a moment, so that a connection would have time to reach the
        // server before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!server.hasPendingConnections());
    }
}

void tst_JsPluginModules::modulesAskTheirEngine()
{
    QTemporaryDir dir;
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("p"), {})), dir.filePath("tmp"),
                                             false);
    auto media = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
    auto list = provider.createModule("downloadsscript_test-plugin_msp_batch", {}, nullptr);
    // Before the start the modules answer as the base does.
    QVERIFY(!media->supportedSource(QUrl("https://site.example/v")));
    QCOMPARE(media->supportedSourceCheckPriority(), 0);
    // Each module is started by itself: starting the media module does not start the playlist
    // module.
    QVERIFY(runInitialize(*media, true) && runInitialize(*list, true));
    QVERIFY(!media->initFailed(true) && !list->initFailed(true));

    QVERIFY(media->supportedSource(QUrl("https://site.example/v")));
    QVERIFY(!media->supportedSource(QUrl("https://other.example/v")));
    QVERIFY(list->supportedSource(QUrl("https://site.example/list")));
    QVERIFY(!list->supportedSource(QUrl("https://site.example/v")));
    QCOMPARE(media->supportedSourceCheckPriority(), 7);
    QCOMPARE(list->supportedSourceCheckPriority(), 3);
    // The numbers come from the two parsers in kParsers, which shows that each module asks its own
    // parser object although both are in the same script.
    QCOMPARE(media->usageSettings().minIntervalBetweenQueryInfoDownloads, 250);
    QCOMPARE(list->usageSettings().minIntervalBetweenQueryInfoDownloads, 0);
    QVERIFY(media->overrideUrlPolicy(QUrl("https://site.example/v")));
    // The playlist parser in kParsers has no overrideUrlPolicy function, and a missing function
    // counts as no.
    QVERIFY(!list->overrideUrlPolicy(QUrl("https://site.example/v")));

    // Only web downloads are offered to the script, with their first file's type and size.
    FakeDownload web(1);
    web.record.moduleUid = "downloadsweb";
    web.record.source.url = QUrl("https://cdn.example/a");
    // With no file in the record, the script sees an empty content type and a size of -1, which is
    // the first case that it accepts. The URL is not on site.example, so the answer can't come
    // from isSupportedSource.
    QVERIFY(media->isPossiblySupportedSource(&web));
    web.record.files.append(AbstractDownloadFileInfo());
    web.record.files[0].size = 1234;
    web.record.files[0].details.edit().contentType = "text/html";
    QVERIFY(media->isPossiblySupportedSource(&web));
    // One byte off the size the script compares with, to prove that the real number reaches it.
    web.record.files[0].size = 1235;
    QVERIFY(!media->isPossiblySupportedSource(&web));
    web.record.files[0].size = 1234;
    // The size is put back to the accepted value first, so the refusal can only come from the
    // module uid, which is compared with its case.
    web.record.moduleUid = "downloadsWeb";
    QVERIFY(!media->isPossiblySupportedSource(&web));

    // Once stopped, the module no longer answers from the script, even for a URL that it accepted
    // before.
    QVERIFY(runInitialize(*media, false));
    QVERIFY(!media->supportedSource(QUrl("https://site.example/v")));
}

// A script that throws while it loads: the start fails with the engine's error and the module claims nothing.
void tst_JsPluginModules::engineErrorFailsStart()
{
    QTemporaryDir dir;
    JsPluginDownloadsModulesManager provider(
        pluginAt(writePlugin(dir.filePath("p"), {}, "throw new Error('broken plug-in');\n" + kParsers)), QString(),
        false);
    auto media = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
    // The error in the script does not keep the start from finishing; it shows only in
    // initFailed() and error().
    QVERIFY(runInitialize(*media, true));
    QVERIFY(media->initFailed(true));
    QCOMPARE(media->error().category, std::string("QtJSEngineError"));
    QVERIFY(media->error().description.find("broken plug-in") != std::string::npos);
    // The throw stands before the parsers in the script, so their interval of 250 is never defined
    // and the setting stays 0.
    QCOMPARE(media->usageSettings().minIntervalBetweenQueryInfoDownloads, 0);
    QVERIFY(!media->supportedSource(QUrl("https://site.example/v")));
}

void tst_JsPluginModules::temporaryFolders()
{
    QTemporaryDir dir;
    const QString folder = writePlugin(dir.filePath("p"), {});
    {
        // No root: a private folder under the user's cache folder, never the file-system root.
        JsPluginDownloadsModulesManager provider(pluginAt(folder), QString(), false);
        auto m = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
        QVERIFY(runInitialize(*m, true));
        QVERIFY(!m->initFailed(true));
        const QString root = JspAbstractDaZorezirerModule::defaultTmpRoot();
        QVERIFY2(root.startsWith(m_home.path() + "/cache/") && root.endsWith("/plugins-tmp"), qPrintable(root));
        QCOMPARE(static_cast<JspAbstractDaZorezirerModule*>(m.get())->tmpFolder(), root + "/test-plugin");
        // The mask covers the permission bits of owner, user, group and others, so being equal
        // also means that group and others have no access at all.
        QCOMPARE(QFileInfo(root).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                     | QFile::ExeUser);
    }
    {
        // The slash at the end of the root must not be doubled in the resulting folder.
        JsPluginDownloadsModulesManager provider(pluginAt(folder), dir.filePath("tmp") + "/", false);
        auto m = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
        QVERIFY(runInitialize(*m, true));
        QCOMPARE(static_cast<JspAbstractDaZorezirerModule*>(m.get())->tmpFolder(), dir.filePath("tmp") + "/test-plugin");
    }
    // A uuid with nothing left for a folder name fails the start.
    PluginFixture slashes;
    // The uuid still works as part of a uid, so the module can be made; only its start, which
    // needs a folder name, fails.
    slashes.uuid = "///";
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("q"), slashes)), QString(), false);
    auto m = provider.createModule("downloadsscript_///_msp", {}, nullptr);
    QVERIFY(m);
    QVERIFY(runInitialize(*m, true));
    QVERIFY(m->initFailed(true));
    QCOMPARE(m->error().code, 2);
}

void tst_JsPluginModules::runtimesOnlyWithPermission()
{
    QTemporaryDir dir;
    auto python = QSharedPointer<QtPythonManager>::create(QString(), QStringList(), nullptr);
    PluginFixture with;
    with.permissions = QJsonArray{"launchPython"};
    // Two plug-ins that differ only in the launchPython permission, each in its own folder so that
    // one manifest does not overwrite the other.
    for (const auto& [plugin, expected] : {std::pair{PluginFixture{}, false}, std::pair{with, true}}) {
        JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath(plugin.permissions.isEmpty() ? "a" : "b"), plugin)),
                                                 QString(), false);
        auto m = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
        // The manager is handed over in both rounds, but only the module whose plug-in asks for
        // launchPython may report having it.
        m->setPythonManager(python);
        m->setDenoManager({});
        auto* module = static_cast<JspAbstractDaZorezirerModule*>(m.get());
        QCOMPARE(module->hasPythonManager(), expected);
        QVERIFY(!module->hasDenoManager());
    }
}

// Options set from another thread take effect once the module's thread has run the call;
// the request logs go to <path>/<uid>, which is emptied of old logs at the start.
void tst_JsPluginModules::customOptionsFromAnotherThread()
{
    QTemporaryDir dir;
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("p"), {})), QString(), false);
    const QString uid = "downloadsscript_test-plugin_msp";
    auto m = provider.createModule(uid, {}, nullptr);
    auto* module = static_cast<JspAbstractDaZorezirerModule*>(m.get());
    // Never started: the test only needs a QThread object whose address it can recognise later.
    QThread logThread;
    std::unique_ptr<QThread> caller(QThread::create([&] {
        module->setCustomOption("netReqLogPath", dir.filePath("logs"));
        module->setCustomOption("netReqLogThread", QVariant::fromValue<QObject*>(&logThread));
        module->setCustomOption("NetReqLogPath", "ignored");
    }));
    caller->start();
    // wait() blocks this thread without running its event loop, so the calls queued by the other
    // thread are still pending and both getters must show the old values.
    QVERIFY(caller->wait(5000));
    QCOMPARE(module->netReqLogPath(), QString());
    QCOMPARE(module->netReqLogThread(), nullptr);
    // Delivers the queued calls on the module's own thread. The third option, spelt with a capital
    // N, has no effect, so the path remains "logs".
    QCoreApplication::processEvents();
    QCOMPARE(module->netReqLogPath(), dir.filePath("logs"));
    QCOMPARE(module->netReqLogThread(), &logThread);

    // Called on the module's own thread, so the result is there at once. An object that is not a
    // QThread gives a null thread instead of a wrong cast.
    module->setCustomOption("netReqLogThread", QVariant::fromValue<QObject*>(module));
    QCOMPARE(module->netReqLogThread(), nullptr);

    QDir().mkpath(dir.filePath("logs/" + uid));
    QFile old(dir.filePath("logs/" + uid + "/R_1.log"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // Not one of the logs: clearing the folder at the start must remove R_1.log and leave this
    // file alone.
    QFile other(dir.filePath("logs/" + uid + "/notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(runInitialize(*m, true));
    QVERIFY(!m->initFailed(true));
    QVERIFY(QFileInfo(dir.filePath("logs/" + uid)).isDir());
    QVERIFY(!QFile::exists(old.fileName()));
    QVERIFY(QFile::exists(other.fileName()));
    QVERIFY(runInitialize(*m, false));
}

void tst_JsPluginModules::reloadReplacesEngine()
{
    QTemporaryDir dir;
    const QString folder = writePlugin(dir.filePath("p"), {});
    JsPluginDownloadsModulesManager provider(pluginAt(folder), QString(), false);
    auto m = provider.createModule("downloadsscript_test-plugin_msp", {}, nullptr);
    m->reload(); // before the start: nothing to reload
    QVERIFY(runInitialize(*m, true));
    QVERIFY(m->supportedSource(QUrl("https://site.example/v")));

    QByteArray code = kParsers;
    // Changes the copy only; kParsers stays as it is for the other tests.
    code.replace("https://site.example/", "https://new.example/");
    QFile p(folder + "/parser.js");
    QVERIFY(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
    p.write(code);
    // Closed before the reload, so that the complete script is on disk when it is read.
    p.close();
    m->reload();
    // The reload finishes some time after the call returns, so the check is repeated until the new
    // script answers.
    QTRY_VERIFY(m->supportedSource(QUrl("https://new.example/v")));
    QVERIFY(!m->supportedSource(QUrl("https://site.example/v")));

    // Code that no longer loads keeps the engine in use.
    QVERIFY(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
    p.write("throw 1;");
    p.close();
    m->reload();
    // A failed reload changes nothing that could be polled for, so the test waits a fixed time
    // before it checks that the previous engine is still in use.
    QTest::qWait(200);
    QVERIFY(m->supportedSource(QUrl("https://new.example/v")));
}

// The media module makes media downloads of its uid; the playlist module's pages
// become records for the media module, read by the plug-in's own playlist parser.
void tst_JsPluginModules::downloadsOfTheModules()
{
    QTemporaryDir dir;
    // Appended after kParsers, so this second assignment to msBatchVideoParser replaces the first.
    // Its parse() resolves to JSON text with one video, and that video is the one expected below.
    const QByteArray listParser =
        "var msBatchVideoParser = { isSupportedSource: function(u) { return true; },"
        " parse: function(request) { return Promise.resolve(JSON.stringify({channel_info: {name: 'C', icon_url: ''},"
        "  videos: [{title: 'One', video_url: 'https://site.example/v/1', video_id: '1', img_url: '',"
        "   duration: '61', views: '1', upload_time: ''}], url_more: ''})); } };\n";
    JsPluginDownloadsModulesManager provider(pluginAt(writePlugin(dir.filePath("p"), {}, kParsers + listParser)),
                                             QString(), false);
    const QString mediaUid = "downloadsscript_test-plugin_msp";
    auto media = provider.createModule(mediaUid, {}, nullptr);
    auto list = provider.createModule(mediaUid + "_batch", {}, nullptr);
    QVERIFY(runInitialize(*media, true) && runInitialize(*list, true));

    // Declared before the download, so it is destroyed after it: the download is deleted through
    // its unique_ptr first and leaves its parent's children, instead of being deleted a second
    // time.
    QObject owner;
    auto d = media->createDownload(11, &owner);
    auto* msDownload = qobject_cast<MsDownload*>(d.get());
    QVERIFY(msDownload);
    QCOMPARE(d->id(), 11);
    QCOMPARE(d->parent(), &owner);
    AbstractDownloadPersistentInfo record;
    record.source.url = QUrl("https://site.example/v/1");
    d->setInfo(record);
    // The record passed in names no module; the download fills in the uid of the module that made
    // it.
    QCOMPARE(d->info().moduleUid, mediaUid);

    auto b = list->createDownload(12, nullptr);
    QVERIFY(qobject_cast<MsBatchDownload*>(b.get()));
    record.source.url = QUrl("https://site.example/list");
    b->setInfo(record);
    QCOMPARE(b->info().moduleUid, mediaUid + "_batch");
    b->doCommand(AdcQueryInfo);
    // The query goes on after doCommand() returns, so the event loop must run until the download
    // stops before its results are read.
    QVERIFY(QTest::qWaitFor([&] { return !b->isRunning(); }, 10000));
    QCOMPARE(b->lastError().code, 0);
    const auto found = b->newDownloadsSource()->takeDownloads().downloads;
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().source.url, QUrl("https://site.example/v/1"));
    // The entry found carries the media module's uid, not the "_batch" uid of the download that
    // found it.
    QCOMPARE(found.first().moduleUid, mediaUid);
    d.reset();
}

// Built-in plug-ins come from the folder the environment names, without their allowed paths.
void tst_JsPluginModules::builtInEntry()
{
    // Cleared first, so that a value from the surroundings can't give the first entry any
    // plug-ins.
    qunsetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH");
    {
        JsBuiltInPluginsDownloadsModuleEntry entry;
        QVERIFY(entry.uniqueIds().isEmpty());
        QVERIFY(!entry.createModule("downloadsscript_test-plugin_msp", {}, nullptr));
    }
    QTemporaryDir root;
    PluginFixture one;
    one.uuid = "one";
    one.allowedPaths = QJsonArray{"%HOME%/Videos"};
    writePlugin(root.filePath("one"), one);
    PluginFixture two;
    two.uuid = "two";
    writePlugin(root.filePath("two"), two);
    qputenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH", root.path().toUtf8());
    qputenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_TMP_PATH_ROOT", root.filePath("tmp").toUtf8());
    JsBuiltInPluginsDownloadsModuleEntry entry;
    // The entry still lists its plug-ins after this, so it must have read the folder while it was
    // constructed.
    qunsetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH");
    QCOMPARE(sorted(entry.uniqueIds()),
             (QStringList{"downloadsscript_one_msp", "downloadsscript_one_msp_batch", "downloadsscript_two_msp",
                          "downloadsscript_two_msp_batch"}));
    auto m = entry.createModule("downloadsscript_one_msp", {}, nullptr);
    QVERIFY(m);
    QVERIFY(runInitialize(*m, true));
    QVERIFY(!m->initFailed(true));
    auto* module = static_cast<JspAbstractDaZorezirerModule*>(m.get());
    // The manifest of "one" does list a path; the built-in entry is what keeps it from the module.
    QVERIFY(module->allowedPaths().isEmpty());
    QCOMPARE(module->tmpFolder(), root.filePath("tmp") + "/one");

    // The same plug-in loaded as an installed one gets them.
    JsPluginDownloadsModulesManager installed(pluginAt(root.filePath("one")), QString(), false);
    auto i = installed.createModule("downloadsscript_one_msp", {}, nullptr);
    QVERIFY(runInitialize(*i, true));
    QCOMPARE(static_cast<JspAbstractDaZorezirerModule*>(i.get())->allowedPaths(),
             QStringList{qEnvironmentVariable("HOME") + "/Videos"});
}

// The module library as the loader meets it: one entry for version 53 only,
// its plug-ins fixed at the first call.
void tst_JsPluginModules::moduleLibraryEntry()
{
    QTemporaryDir root;
    PluginFixture one;
    one.uuid = "one";
    writePlugin(root.filePath("one"), one);
    PluginFixture two;
    two.uuid = "two";
    writePlugin(root.filePath("two"), two);
    // Has to be set before the first call for version 53, since the plug-ins are fixed at that
    // point.
    qputenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH", root.path().toUtf8());

    // The run needs VLT_BIN_DIR to name the folder that holds the built library; otherwise loading
    // fails and the library's error string is shown.
    QLibrary library(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsscript.so");
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    // resolve() gives an untyped function pointer, so the alias has to match the exported
    // function: nothing checks it when the two differ.
    auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry"));
    QVERIFY(entry);
    QVERIFY(!entry(52));
    QVERIFY(!entry(54));
    AbstractDownloadsModulesProvider* provider = entry(53);
    QVERIFY(provider);
    qunsetenv("JS_DOWNLOADER_BUILT_IN_PLUGINS_ROOT_PATH");
    // A second call gives the same provider although the variable is gone, so the pointer is
    // shared between callers and is not theirs to delete.
    QCOMPARE(entry(53), provider);
    // Two plug-ins with a media and a playlist module each.
    QCOMPARE(provider->uniqueIds().size(), 4);
    auto m = provider->createModule("downloadsscript_two_msp_batch", {}, nullptr);
    QVERIFY(m);
    QCOMPARE(m->uniqueId(), QStringLiteral("downloadsscript_two_msp_batch"));
    // The module's code lives in the library, so the module must be destroyed while the library is
    // still loaded.
    m.reset();
}

// Supplies a QCoreApplication without a GUI; the queued calls and waits in these tests depend on
// its event loop.
QTEST_GUILESS_MAIN(tst_JsPluginModules)
#include "tst_jspluginmodules.moc"
