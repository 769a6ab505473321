/*
 * Tests automatic plug-in updates with a local test server, a real database file and a clock the
 * test sets. initTestCase() starts the server and registers its answers once, while init() gives
 * each test a new database, plug-in set and time. A test adds plug-ins, calls makeManager(),
 * attaches its signal spies, and then fires the timer through tick() or calls the manager
 * directly. The batch's saved time and the excluded plug-ins live in the database, so tests of a
 * restart build a new manager or reopen the file.
 */
#include "appmiscdata.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "pluginupdaterig.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "testlogcapture.h"
#include "testplugins.h"
#include "update/apppluginsautoupdatemanager.h"
#include "update/apppluginupdatemanager.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A fixed time in UTC, so the day-long intervals do not depend on the machine's clock or time
// zone.
const QDateTime kStart(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

// The update information a plug-in's URL answers with: the version on offer and where its package
// is.
QByteArray autoInfoJson(const QString& version, const QByteArray& packageUrl)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"distributiveUrl", QString::fromLatin1(packageUrl)}})
        .toJson(QJsonDocument::Compact);
}

// Served as the package itself: the body is this JSON and no archive, although the routes end in
// ".zip".
QByteArray autoPackageJson(const QString& uuid, const QString& version, const QVariantMap& dependencies = {})
{
    return QJsonDocument(QJsonObject{{"uuid", uuid},
                                     {"version", version},
                                     {"dependencies", QJsonObject::fromVariantMap(dependencies)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestAppPluginsAutoUpdateManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(rig.start());
        qRegisterMetaType<QStringList>();
        const QByteArray none;
        // "current": the offer is the installed version; "newer": 2.0 is offered;
        // "broken": no update info; "needs": 2.0 needs a runtime nobody has.
        serve("/current.json", autoInfoJson("1.0", rig.server.url("/current.zip")));
        serve("/newer.json", autoInfoJson("2.0", rig.server.url("/newer.zip")));
        rig.server.serveFile("/newer.zip", autoPackageJson("uuid-newer", "2.0"));
        serve("/needs.json", autoInfoJson("2.0", rig.server.url("/needs.zip")));
        // The package names a runtime that version 1.0 did not bring up, so the update has to stop
        // and ask.
        rig.server.serveFile("/needs.zip", autoPackageJson("uuid-needs", "2.0", {{"rt", "1.0"}}));
    }

    void cleanupTestCase()
    {
        QVERIFY(rig.stop());
    }

    void init()
    {
        // A new file for each test and each data row, so no saved time or exclusion leaks into the
        // next.
        static int n = 0;
        dbPath = rig.dir.filePath(QStringLiteral("auto%1.sqlite").arg(++n));
        openData();
        installer = QSharedPointer<TestPluginInstaller>::create();
        plugins = QSharedPointer<TestPluginsManager>::create(installer);
        plugins->folder = rig.dir.filePath("plugins");
        now = kStart;
    }

    void cleanup()
    {
        // The manager goes first because it uses the others, and the database last because the
        // stored data and settings sit on it.
        manager.reset();
        plugins.reset();
        misc.reset();
        settings.reset();
        db.reset();
    }

    // The first tick, a minute after start, runs the batch; the next one comes a day after its start.
    void tickRunsDailyBatch()
    {
        plugins->add("uuid-current", "1.0", url("/current.json"));
        makeManager();
        // The timer is looked up as a child object, which also lets tick() fire it without a
        // minute's wait.
        auto* timer = manager->findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(timer->isActive());
        // The spy must be in place before the tick, or a quick result could be missed.
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);

        tick();
        QVERIFY(result.wait(30000));
        QCOMPARE(result.first().at(0).value<AbstractError>().code, 0);
        // True here because the batch ended well with nothing to install; batchThatUpdates() and
        // failedBatchHoldsBack() both get false.
        QCOMPARE(result.first().at(1).toBool(), true);
        QCOMPARE(misc->pluginsLastUpdateTime(), kStart);

        // One second short of a day must start nothing. At 86400 seconds exactly the next batch is
        // due.
        now = kStart.addSecs(86399);
        tick();
        // Waits briefly for a signal that must not come, while the event loop keeps running so
        // that it could.
        QVERIFY(!result.wait(300));
        now = kStart.addSecs(86400);
        tick();
        QVERIFY(result.wait(30000));
        QCOMPARE(result.size(), 2);
        // Kept across a restart.
        reopen();
        // reopen() has closed the database and read the same file again, so this value comes from
        // the file and not from memory.
        QCOMPARE(misc->pluginsLastUpdateTime(), kStart.addSecs(86400));
    }

    // A batch with no success holds the next one back a day, in memory only.
    void failedBatchHoldsBack()
    {
        // No route is registered for this path, so the update information cannot be fetched.
        plugins->add("uuid-broken", "1.0", url("/broken.json"));
        makeManager();
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        TestLogCapture log;
        tick();
        QVERIFY(result.wait(30000));
        const AbstractError error = result.first().at(0).value<AbstractError>();
        QVERIFY(error.isError());
        QCOMPARE(result.first().at(1).toBool(), false);
        // A failed batch leaves the saved time unset; the hold is kept only in the manager itself.
        QVERIFY(!misc->pluginsLastUpdateTime().isValid());
        QVERIFY(log.text().contains("[AppPluginsAutoUpdateManager]: failed to update uuid-broken: " +
                                    errorToText(error)));

        // An hour after the failure the tick must still do nothing; a full day after it, the batch
        // runs again.
        now = kStart.addSecs(3600);
        tick();
        QVERIFY(!result.wait(300));
        now = kStart.addSecs(86400);
        tick();
        QVERIFY(result.wait(30000));

        // After a restart the next tick tries again.
        result.clear();
        // Only a minute after the second failure, so the old manager would still hold back. The
        // new one knows nothing of it and tries at once.
        now = kStart.addSecs(86400 + 60);
        makeManager();
        // The first spy watched the manager that is now gone, so the new one needs its own.
        QSignalSpy again(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        tick();
        QVERIFY(again.wait(30000));
    }

    void settingOffStopsOnlyAutomaticBatches()
    {
        settings->setValue(AppSettings::settingName(AppSettings::UpdatePluginsAutomatically), "0");
        plugins->add("uuid-current", "1.0", url("/current.json"));
        makeManager();
        QSignalSpy updating(manager.get(), &AppPluginsAutoUpdateManager::updatingAll);
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        tick();
        QVERIFY(!result.wait(300));
        QVERIFY(updating.isEmpty());
        // Asked for by the user, the batch runs although the setting is off.
        manager->updateAll(true);
        QVERIFY(result.wait(30000));
        // One batch sends updatingAll twice, so 2 means that only the batch started by hand ran.
        QCOMPARE(updating.size(), 2);
    }

    void candidates_data()
    {
        QTest::addColumn<bool>("isByUser");
        QTest::addColumn<QStringList>("updated");
        // The two rows differ only in the excluded plug-in: an automatic batch skips it, a user's
        // does not. The unsigned one, the one with an http URL and the one without information are
        // left out of both.
        QTest::newRow("automatic") << false << QStringList{"uuid-current"};
        QTest::newRow("by the user") << true << QStringList{"uuid-current", "uuid-excluded"};
    }
    void candidates()
    {
        QFETCH(bool, isByUser);
        QFETCH(QStringList, updated);
        QByteArray plain = rig.server.url("/current.json");
        // Same server and path, but the URL is no longer https, and that alone rules the plug-in
        // out.
        plain.replace("https:", "http:");
        plugins->add("uuid-current", "1.0", url("/current.json"));
        plugins->add("uuid-excluded", "1.0", url("/current.json"));
        plugins->add("uuid-unsigned", "1.0", url("/current.json"))->signedState = false;
        plugins->add("uuid-plain", "1.0", QUrl(QString::fromLatin1(plain)));
        plugins->add("uuid-noinfo", "1.0", url("/current.json"))->hasInfo = false;
        makeManager();
        // Excluded before the batch starts, so the choice of candidates already sees it.
        manager->disableAutoUpdate("uuid-excluded", true);
        QSignalSpy perPlugin(manager.get(), &AppPluginsAutoUpdateManager::updatePluginResult);
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        manager->updateAll(isByUser);
        // A batch cannot be restarted while it runs.
        manager->updateAll(isByUser);
        // Had the second call started a batch of its own or queued one, more than one result or
        // repeated plug-ins would show up below.
        QVERIFY(result.wait(30000));
        QCOMPARE(result.size(), 1);
        QStringList seen;
        for (const auto& args : perPlugin)
            seen.append(args.at(0).toString());
        // Compares the order too: the plug-ins are updated one after another in a steady order.
        QCOMPARE(seen, updated);
    }

    // No candidate: nothing at all; a single update runs whatever the plug-in.
    void singleUpdateOfANonCandidate()
    {
        QByteArray plain = rig.server.url("/current.json");
        plain.replace("https:", "http:");
        plugins->add("uuid-plain", "1.0", QUrl(QString::fromLatin1(plain)));
        makeManager();
        QSignalSpy updating(manager.get(), &AppPluginsAutoUpdateManager::updatingAll);
        QSignalSpy perPlugin(manager.get(), &AppPluginsAutoUpdateManager::updatePluginResult);
        QSignalSpy running(manager.get(), &AppPluginsAutoUpdateManager::updatingPlugin);
        manager->updateAll(true);
        // Checked right after the call: with no candidate, not even the start of a batch is
        // announced.
        QVERIFY(updating.isEmpty());
        QVERIFY(perPlugin.isEmpty());
        // A single update skips the choice of candidates, so the refusal comes from the update
        // itself. It is reported before the call returns, hence no wait.
        manager->update("uuid-plain");
        QCOMPARE(perPlugin.size(), 1);
        QCOMPARE(perPlugin.first().at(1).value<AbstractError>().source, std::string("apppluginupdatemanager,237"));
        // Sent twice for this one plug-in, while the signals of a batch stay silent.
        QCOMPARE(running.size(), 2);
        QVERIFY(updating.isEmpty());
        // A single update does not count as the daily batch, so it does not put that off.
        QVERIFY(!misc->pluginsLastUpdateTime().isValid());
    }

    // Declining new runtimes during a batch excludes the plug-in; elsewhere it only ends the update.
    void cancelExcludesThePlugin_data()
    {
        QTest::addColumn<bool>("inBatch");
        QTest::newRow("in a batch") << true;
        QTest::newRow("single update") << false;
    }
    void cancelExcludesThePlugin()
    {
        QFETCH(bool, inBatch);
        plugins->add("uuid-needs", "1.0", url("/needs.json"));
        makeManager();
        QSignalSpy missing(manager.get(), &AppPluginsAutoUpdateManager::newDependenciesMissing);
        QSignalSpy disabled(manager.get(), &AppPluginsAutoUpdateManager::autoUpdateDisabled);
        QSignalSpy perPlugin(manager.get(), &AppPluginsAutoUpdateManager::updatePluginResult);
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        if (inBatch)
            manager->updateAll(false);
        else
            manager->update("uuid-needs");
        // The update now pauses until installedAllNewDependencies() brings an answer for this
        // plug-in.
        QVERIFY(missing.wait(30000));
        QCOMPARE(missing.first().at(0).toString(), QStringLiteral("uuid-needs"));
        QCOMPARE(missing.first().at(2).toStringList(), QStringList{"rt 1.0 or higher"});
        // An answer about another plug-in is not this one's.
        manager->installedAllNewDependencies("uuid-other", false);
        QVERIFY(perPlugin.isEmpty());
        // False means that the runtimes were not installed. The update ends within this call, so
        // the results are checked without waiting.
        manager->installedAllNewDependencies("uuid-needs", false);
        QCOMPARE(perPlugin.size(), 1);
        QCOMPARE(perPlugin.first().at(1).value<AbstractError>().code, 4);
        // Only a refusal during a batch excludes the plug-in; the next line checks that this is
        // stored as well.
        QCOMPARE(manager->isAutoUpdateDisabled("uuid-needs"), inBatch);
        QCOMPARE(misc->pluginsUuidsDisabledAutoUpdates(), inBatch ? QStringList{"uuid-needs"} : QStringList());
        QCOMPARE(disabled.size(), inBatch ? 1 : 0);
        if (inBatch) {
            QCOMPARE(result.size(), 1);
            // The batch as a whole reports no error, and true as nothing was updated: a declined
            // update is not counted as a failure.
            QCOMPARE(result.first().at(0).value<AbstractError>().code, 0);
            QCOMPARE(result.first().at(1).toBool(), true);
        }
        // The refusal came before the installer was ever called.
        QVERIFY(installer->calls.isEmpty());
    }

    // A batch that installs: the result says updates were found and the plug-in reloaded.
    void batchThatUpdates()
    {
        auto plugin = plugins->add("uuid-newer", "1.0", url("/newer.json"));
        makeManager();
        QSignalSpy result(manager.get(), &AppPluginsAutoUpdateManager::updateAllResult);
        QSignalSpy progress(manager.get(), &AppPluginsAutoUpdateManager::updatingPluginProgress);
        manager->updateAll(false);
        QVERIFY(result.wait(30000));
        QCOMPARE(result.first().at(0).value<AbstractError>().code, 0);
        // False because an update was found and installed.
        QCOMPARE(result.first().at(1).toBool(), false);
        QCOMPARE(installer->calls.size(), 1);
        QCOMPARE(plugin->reloads, 1);
        QVERIFY(!progress.isEmpty());
        // The last step reported is 90, past the download's share, which ends at 10 + 70 = 80.
        QCOMPARE(progress.last().at(1).toInt(), 90);
    }

    // The package stalls at half its bytes: 10 + 70 / 2.
    void progressAtHalfThePackage()
    {
        // Spaces after the JSON keep it valid and make the download large enough to be stopped
        // halfway.
        const QByteArray package = autoPackageJson("uuid-half", "2.0") + QByteArray(400000, ' ');
        // The package is captured by value because the route stays on the server after this test's
        // locals are gone.
        rig.server.route("/half.zip", [package](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            // Announces the full size although only half is sent, so the client can work out its
            // share.
            r.headers.append({"Content-Length", QByteArray::number(package.size())});
            r.body = package.left(package.size() / 2);
            // The connection stays open after the half, so the download neither finishes nor fails
            // and the progress rests at 45.
            r.holdOpen = true;
            return r;
        });
        // With an odd size, the half would be rounded down and the share would fall just short of
        // 45.
        QVERIFY(package.size() % 2 == 0);
        serve("/half.json", autoInfoJson("2.0", rig.server.url("/half.zip")));
        plugins->add("uuid-half", "1.0", url("/half.json"));
        makeManager();
        QList<int> seen;
        connect(manager.get(), &AppPluginsAutoUpdateManager::updatingPluginProgress, this,
                [&](const QString&, int percents) { seen.append(percents); });
        manager->update("uuid-half");
        QVERIFY2(QTest::qWaitFor([&] { return seen.contains(45); }, 30000), qPrintable(toText(seen)));
        // No step may pass 45, since the server never sends the second half.
        for (int p : std::as_const(seen))
            QVERIFY2(p >= 0 && p <= 45, qPrintable(toText(seen)));
        // Let go mid-download, the update leaves no partial package behind.
        QDir packages(AppPluginUpdateManager::defaultPackagesFolder());
        // Makes sure that a partial file, hidden or not, is there first; otherwise the empty
        // folder below would prove nothing.
        QVERIFY(!packages.entryList(QDir::Files | QDir::Hidden).isEmpty());
        manager.reset();
        // Retried for up to ten seconds, as the file need not be gone the moment reset() returns.
        QTRY_VERIFY_WITH_TIMEOUT(packages.entryList(QDir::Files | QDir::Hidden).isEmpty(), 10000);
    }

    void excludedSet()
    {
        plugins->add("uuid-a", "1.0", url("/current.json"));
        plugins->add("uuid-b", "1.0", url("/current.json"));
        makeManager();
        QSignalSpy disabled(manager.get(), &AppPluginsAutoUpdateManager::autoUpdateDisabled);
        manager->disableAutoUpdate("uuid-a", true);
        // Excluding the same plug-in again changes nothing and sends no signal, so three calls
        // give two signals.
        manager->disableAutoUpdate("uuid-a", true);
        manager->disableAutoUpdate("uuid-b", true);
        QCOMPARE(disabled.size(), 2);
        QCOMPARE(manager->disabledUuids(), (QSet<QString>{"uuid-a", "uuid-b"}));
        // Read back at the next start.
        makeManager();
        QCOMPARE(manager->disabledUuids(), (QSet<QString>{"uuid-a", "uuid-b"}));
        QSignalSpy again(manager.get(), &AppPluginsAutoUpdateManager::autoUpdateDisabled);
        // Uninstalling a plug-in also drops its exclusion, so it would not still be excluded if
        // installed again.
        plugins->uninstallPlugin("uuid-a");
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().at(1).toBool(), false);
        QCOMPARE(misc->pluginsUuidsDisabledAutoUpdates(), QStringList{"uuid-b"});
        plugins->add("uuid-c", "1.0", url("/current.json"));
        // This one was never excluded, so its removal sends no signal and the count stays at 1.
        plugins->uninstallPlugin("uuid-c");
        QCOMPARE(again.size(), 1);
        manager->resetAllPluginsToUpdateAutomatically();
        // One plug-in was still excluded, so the reset adds one signal.
        QCOMPARE(again.size(), 2);
        QVERIFY(misc->pluginsUuidsDisabledAutoUpdates().isEmpty());
    }

    // A call from another thread runs in the manager's.
    void callsFromAnotherThreadArePosted()
    {
        plugins->add("uuid-a", "1.0", url("/current.json"));
        makeManager();
        QSignalSpy disabled(manager.get(), &AppPluginsAutoUpdateManager::autoUpdateDisabled);
        QThread* callerThread = QThread::create([this] { manager->disableAutoUpdate("uuid-a", true); });
        QThread* ranIn = nullptr;
        // A direct connection runs in the thread that sends the signal, so it records where the
        // manager did the work. A queued one would report the test's thread in either case.
        connect(manager.get(), &AppPluginsAutoUpdateManager::autoUpdateDisabled, this,
                [&] { ranIn = QThread::currentThread(); }, Qt::DirectConnection);
        callerThread->start();
        // This thread runs no event loop while it waits, so the caller can finish only if its call
        // is posted and does not wait for the manager.
        QVERIFY(callerThread->wait(5000));
        delete callerThread;
        // Now the event loop runs and delivers the posted call.
        QVERIFY(disabled.wait(5000));
        QCOMPARE(ranIn, QThread::currentThread());
    }

private:
    static QString toText(const QList<int>& values)
    {
        QStringList parts;
        for (int v : values)
            parts.append(QString::number(v));
        return parts.join(',');
    }
    QUrl url(const QByteArray& path) const { return QUrl(QString::fromLatin1(rig.server.url(path))); }
    void serve(const QByteArray& path, const QByteArray& body)
    {
        // The body is copied into the handler, which the server calls long after serve() has
        // returned.
        rig.server.route(path, [body](const WwwTestServer::Request&) {
            WwwTestServer::Response r;
            r.body = body;
            return r;
        });
    }
    void openData()
    {
        // Counts connections, apart from the file counter in init(): reopen() uses the same file
        // again but under a new connection name.
        static int n = 0;
        db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(dbPath, QStringLiteral("auto%1").arg(++n));
        // The database must be open before the objects below are created on it.
        db->openDatabase();
        misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
        settings = QSharedPointer<AppSettingsManager>::create(db, nullptr);
    }
    // Closes everything and opens the same file again, as a restart would. It leaves no manager,
    // so makeManager() has to follow before the next tick().
    void reopen()
    {
        manager.reset();
        misc.reset();
        settings.reset();
        db.reset();
        openData();
    }
    void makeManager()
    {
        // The old manager is destroyed first. Assigning alone would build the new one while the
        // old one still listened to the same plug-ins and data.
        manager.reset();
        manager = std::make_unique<AppPluginsAutoUpdateManager>(plugins, misc, rig.factory, dependencies, settings);
        // The clock reads the member at each call, so a test moves time on by setting "now".
        manager->setClock([this] { return now; });
    }
    void tick()
    {
        // Sends the timer's own signal by name, so the manager reacts as to a real tick. It needs
        // a manager from makeManager().
        QMetaObject::invokeMethod(manager->findChild<QTimer*>(), "timeout");
    }

    // Declared first and so destroyed last, after the objects that use its server and folder.
    PluginUpdateRig rig;
    QString dbPath;
    QSharedPointer<MultiThreadedSqlDatabaseManager> db;
    QSharedPointer<AppMiscData> misc;
    QSharedPointer<AppSettingsManager> settings;
    QSharedPointer<TestPluginInstaller> installer;
    QSharedPointer<TestPluginsManager> plugins;
    // Created once and not renewed in init(), so whatever a test put in here would stay for the
    // next ones.
    QSharedPointer<TestDependencyManager> dependencies = QSharedPointer<TestDependencyManager>::create();
    std::unique_ptr<AppPluginsAutoUpdateManager> manager;
    QDateTime now;
};

QTEST_MAIN(TestAppPluginsAutoUpdateManager)
#include "tst_apppluginsautoupdatemanager.moc"
