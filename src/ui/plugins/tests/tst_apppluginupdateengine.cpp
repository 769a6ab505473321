/*
 * Drives one complete plug-in update inside a running engine host: 1.9 is loaded from disk, a
 * local TLS server offers a signed 1.10, and the module of the engine must then answer from the
 * new script. The test thread prepares folders, keys, server and database and then polls, while
 * the plug-in manager and the updater are created, called and destroyed on the host's network
 * thread through runInNetworkThread. The first update run is there to get the server's certificate
 * reported as unknown; the host from that report is stored as known, and the second run does the
 * update. At the end the updater goes before the plug-in manager, and both before the host shuts
 * down.
 */
#include "appabstractplugininfo.h"
#include "appabstractpluginmanager.h"
#include "appmiscdata.h"
#include "appsettingsmanager.h"
#include "enginehostrun.h"
#include "appnetworkcore.h"
#include "js/appjspluginsmanager.h"
#include "jspabstractdazorezirermodule.h"
#include "jsplugindownloadsmodulesmanager.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/network/qtknownsslhostskeeperinsql.h"
#include "qt/misc/complexdependencymanager.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "testfiles.h"
#include "testpluginpackages.h"
#include "testpluginsigning.h"
#include "update/apppluginsautoupdatemanager.h"
#include "update/apppluginupdatemanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// One value serves as the manifest's uuid, the folder name under the plug-ins folder, the key for
// pluginManager() and the input of mediaModuleUid(), so these lookups match only while all of them
// use it.
const char kEngineUuid[] = "upd";

// Each version's parser knows other pages: which one runs shows in the module's answer.
void writeVersion(const QString& folder, const QString& version, const QString& script, const QByteArray& host,
                  const QUrl& updateUrl)
{
    // Clearing the folder first means that only this version's manifest and script are there when
    // the caller signs it.
    QDir(folder).removeRecursively();
    const QJsonObject manifest{{"uuid", kEngineUuid},        {"name", "Updated"},
                               {"version", version},         {"mediaParser", true},
                               {"scripts", QJsonArray{script}}, {"updateUrl", updateUrl.toString()}};
    writeFile(folder + "/manifest.json", QJsonDocument(manifest).toJson());
    writeFile(folder + "/" + script, "var msParser = { isSupportedSource: function(u) { return u.indexOf('" + host +
                                         "') >= 0; } };\n");
}

} // namespace

class TestAppPluginUpdateEngine : public QObject
{
    Q_OBJECT
private slots:
    void updateRunsTheNewScripts();

private:
    // Runs f on the network thread and hands its result back to the test thread. Both f and result
    // are captured by reference, so this relies on runInNetworkThread returning only after the
    // lambda has run. The result type must be default constructible and cannot be void.
    template <class F>
    auto net(F f)
    {
        decltype(f()) result{};
        m_host->runInNetworkThread([&] { result = f(); });
        return result;
    }
    bool supports(const QUrl& url)
    {
        // The module is looked up again on each call, so the answer comes from whichever one is
        // registered now. A missing module also gives false, which is why the test first checks a
        // URL that must be supported and only then one that must not.
        return net([&] {
            const auto module =
                m_host->downloadsModules()->keeper()->module(JsPluginDownloadsModulesManager::mediaModuleUid(kEngineUuid));
            return module && module->supportedSource(url);
        });
    }

    // Declared before the host so that it is destroyed after it: when a check fails and the test
    // returns early, the host still goes before the home folder it was started on.
    std::unique_ptr<EngineHome> m_home;
    std::unique_ptr<AppEngineHost> m_host;
};

// 1.9 is loaded; the user's update brings 1.10 over https, and the engine's module runs 1.10's script.
void TestAppPluginUpdateEngine::updateRunsTheNewScripts()
{
    // Queued signals can carry AbstractError between threads only once the type is registered with
    // Qt's meta-object system.
    qRegisterMetaType<AbstractError>();
    m_home = std::make_unique<EngineHome>();
    m_host = makeEngineHost(engineOptions(*m_home, m_home->modulesFolder({"downloadsweb"})));
    QVERIFY(m_host);
    WwwTestServer server(true);
    const QUrl infoUrl(QString::fromLatin1(server.url("/upd.json")));
    const QString key = m_home->dir.filePath("author.pem");
    QVERIFY(TestPluginSigning::makeRsaKey(key));
    // Both versions are signed with the same private key, and this public half is what the plug-in
    // manager gets for checking them.
    const QByteArray publicKey = TestPluginSigning::publicKeyOf(key);

    const QString plugins = m_home->dir.filePath("data/plugins");
    const QString installed = plugins + "/" + kEngineUuid;
    // The version pair matters: by number 1.10 is newer than 1.9, while compared as text it would
    // be older. The script names differ too, so a file left over from 1.9 shows up in the last
    // checks.
    writeVersion(installed, "1.9", "parser.js", "old.test", infoUrl);
    QVERIFY(TestPluginSigning::signFolder(installed, key, true));
    const QString build = m_home->dir.filePath("build/" + QString(kEngineUuid));
    writeVersion(build, "1.10", "parser2.js", "new.test", infoUrl);
    QVERIFY(TestPluginSigning::signFolder(build, key, true));
    // The archive lies beside the folder being packed, not in it, so it cannot end up containing
    // itself.
    const QString zip = m_home->dir.filePath("build/upd-1.10.zip");
    QVERIFY(TestPluginPackages::zipFolder(zip, build));
    QFile zipFile(zip);
    QVERIFY(zipFile.open(QIODevice::ReadOnly));
    server.serveFile("/upd-1.10.zip", zipFile.readAll());
    const QByteArray info = QJsonDocument(QJsonObject{{"version", "1.10"},
                                                      {"distributiveUrl", QString::fromLatin1(server.url("/upd-1.10.zip"))}})
                                .toJson();
    server.route("/upd.json", [info](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.body = info;
        return r;
    });

    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_home->dir.filePath("misc.sqlite"), "updengine");
    db->openDatabase();
    auto misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    auto settings = QSharedPointer<AppSettingsManager>::create(db, nullptr);

    // Declared out here because they must outlive the lambda that creates them; later lambdas use
    // them and the last one releases them on the same thread.
    QSharedPointer<AppJsPluginsManager> manager;
    std::unique_ptr<AppPluginsAutoUpdateManager> updates;
    QList<QList<QVariant>> results;
    auto sslErrors = m_host->networkCore()->m_sslErrorsManager;
    // The spy must be in place before the first run, since the host record it catches there is
    // needed for the second.
    QSignalSpy unknownHosts(sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
    m_host->runInNetworkThread([&] {
        auto runtimes = QSharedPointer<ComplexDependencyManager>::create();
        manager = QSharedPointer<AppJsPluginsManager>::create(plugins, m_home->dir.filePath("data/tmp/plugins"), false,
                                                              m_host->downloadsModules(), runtimes, publicKey);
        manager->loadAllInstalledPlugins();
        updates = std::make_unique<AppPluginsAutoUpdateManager>(
            manager, misc, m_host->downloadsModules()->downloadFactory(), runtimes, settings);
        // With the updater as context object the lambda runs on the updater's thread. The list is
        // filled, read and cleared only there, so it needs no lock.
        connect(updates.get(), &AppPluginsAutoUpdateManager::updatePluginResult, updates.get(),
                [&](QString uuid, AbstractError error, bool noUpdates) { results.append({uuid, errorToText(error), noUpdates}); });
    });
    QTRY_COMPARE_WITH_TIMEOUT(net([&] { return manager->pluginManager(kEngineUuid)->state(); }), 3, 20000);
    QVERIFY(supports(QUrl("https://old.test/v/1")));
    QVERIFY(!supports(QUrl("https://new.test/v/1")));

    // The first visit: the user accepts the loopback server's certificate, then updates.
    m_host->runInNetworkThread([&] { updates->updateAll(true); });
    QTRY_VERIFY_WITH_TIMEOUT(!net([&] { return results; }).isEmpty(), 30000);
    // Checked before the first entry is read below, because at(0) on an empty spy is out of range.
    QVERIFY(!unknownHosts.isEmpty());
    m_host->networkCore()->m_knownSslHostsKeeper->addHost(unknownHosts.at(0).at(0).value<QtSslHost>());
    m_host->runInNetworkThread([&] {
        // Cleared in the same call that starts the second run, and before it: otherwise the first
        // run's result would end the next wait at once.
        results.clear();
        updates->updateAll(true);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!net([&] { return results; }).isEmpty(), 30000);
    const QList<QVariant> result = net([&] { return results.first(); });
    QCOMPARE(result.at(0).toString(), QString(kEngineUuid));
    // The text of a default AbstractError stands for success, and false in the next check says
    // that an update was installed rather than found unnecessary.
    QCOMPARE(result.at(1).toString(), errorToText(AbstractError()));
    QCOMPARE(result.at(2).toBool(), false);

    // The version must be right as soon as the result has arrived, while the state and the
    // module's answer are polled because they may follow later.
    QCOMPARE(net([&] { return manager->pluginManager(kEngineUuid)->info()->version(); }), QString("1.10"));
    QTRY_COMPARE_WITH_TIMEOUT(net([&] { return manager->pluginManager(kEngineUuid)->state(); }), 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(supports(QUrl("https://new.test/v/1")), 20000);
    QVERIFY(!supports(QUrl("https://old.test/v/1")));
    QVERIFY(QFile::exists(installed + "/parser2.js"));
    QVERIFY(!QFile::exists(installed + "/parser.js"));
    // The downloaded package must be gone once it has been installed.
    QVERIFY(QDir(AppPluginUpdateManager::defaultPackagesFolder()).entryList(QDir::Files).isEmpty());

    // The updater was given the plug-in manager, so it is released first. Both go on the thread
    // that created them, which has to happen before shutdown() while that thread still takes
    // calls.
    m_host->runInNetworkThread([&] {
        updates.reset();
        manager.reset();
    });
    m_host->shutdown();
    m_host.reset();
}

QTEST_GUILESS_MAIN(TestAppPluginUpdateEngine)
#include "tst_apppluginupdateengine.moc"
