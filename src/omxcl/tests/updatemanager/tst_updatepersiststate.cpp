/*
 * Checks that an update found in one run is still known in the next. A manager writes its state as
 * a row of an SQLite file with persistState(true), and a new manager takes it back with
 * persistState(false); both return whether they did so. Opening the store again stands for another
 * run of the program. Most cases use the manager that finishes a stage within the call, so they
 * need no waiting, while one goes through the full updates manager. Check times and flags are kept
 * by a separate states manager in the same database.
 */
#include "fakeupdatehost.h"
#include "fakeupdateworkers.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/db/update/qtsqlappupdatemanagerspersiststatesmanager.h"
#include "qt/db/update/qtsqlappupdatepersiststatesmanager.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/moduleupdatemanager.h"
#include "update/qt/qtappupdatesmanager.h"
#include "update/qt/qtappmoduleupdatemanagerserializer.h"
#include "update/qt/qtupdate.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// `dir` comes first so that it is destroyed last, after the database inside it has been released.
struct Store
{
    QTemporaryDir dir;
    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<QtSqlAppUpdateManagersPersistStatesManager> managers;
    std::shared_ptr<RecordingModuleManager> module = std::make_shared<RecordingModuleManager>();
    FakeUpdateScript script;

    void open()
    {
        // `managers` was created from `db`, so it is dropped first. With both gone the new objects
        // can know only what reached the file.
        managers.reset();
        db.reset();
        db = QSharedPointer<SqlDatabaseManager>::create(dir.filePath("db.sqlite"), QStringLiteral("u"),
                                                        QSharedPointer<QRecursiveMutex>());
        QVERIFY(db->openDatabase());
        managers = QSharedPointer<QtSqlAppUpdateManagersPersistStatesManager>::create(db);
    }
    std::unique_ptr<ModuleUpdateManager> manager()
    {
        // A new manager starts at Ready and knows nothing of a stored row until
        // persistState(false) is called.
        return std::make_unique<ModuleUpdateManager>(
            std::make_unique<FakeCustomizer>(script),
            std::make_unique<QtAppModuleUpdateManagerSerializer>(managers, module));
    }
    QtAppUpdateManagerPersistState row()
    {
        QtAppUpdateManagerPersistState r;
        managers->state("Veltrane", r);
        return r;
    }
};

} // namespace

class TestUpdatePersistState : public QObject
{
    Q_OBJECT
private slots:
    void storesAnOfferedUpdateAndRestoresIt()
    {
        Store s;
        s.open();
        auto m = s.manager();
        QVERIFY(!m->persistState(false)); // no row
        QCOMPARE(m->state(), int(QtUpdate::Ready));

        m->setInitiator(QtUpdate::InitiatorUser, 3);
        m->checkForUpdates();
        QVERIFY(m->persistState(true));
        auto r = s.row();
        // Stage 0 with state 3 is the finished check, read back below as Finished. Nothing has
        // been downloaded, so the file is empty.
        QCOMPARE(r.stage, 0);
        QCOMPARE(r.state, 3);
        QCOMPARE(r.file, QString());
        QCOMPARE(r.currentVersion, QString("1.0"));
        QCOMPARE(r.initiator, int(QtUpdate::InitiatorUser));
        QCOMPARE(r.initiatorId, 3);
        // Compared as literal text, so a new field or another way of writing it shows up here.
        // Keys are ordered by character code, which puts installParameters before
        // installerLaunchAppParameter, and slashes are escaped.
        QCOMPARE(r.info, QString(R"({"changelogPlain":"","changelogRich":"","downloadURL":"https:\/\/h\/a.exe",)"
                                 R"("installParameters":"\/S","installerLaunchAppParameter":"","parcel":"",)"
                                 R"("version":"2.0"})"));

        // This manager's serializer was given the old `managers`, so it goes before the store is
        // opened again.
        m.reset();
        s.open(); // another run
        auto again = s.manager();
        QVERIFY(again->persistState(false));
        QCOMPARE(again->stage(), 0);
        QCOMPARE(again->state(), int(QtUpdate::Finished));
        QCOMPARE(again->updateInfo()->version, std::string("2.0"));
        QVERIFY(again->canDownloadUpdates());
        QCOMPARE(again->initiator(), std::make_pair(update_initiator(QtUpdate::InitiatorUser), 3u));
    }

    void storingWhileBusyOrWithNothingNewKeepsTheRow()
    {
        Store s;
        s.open();
        auto m = s.manager();
        m->checkForUpdates();
        QVERIFY(m->persistState(true));
        // The good row that the three refused stores below must leave as it is.
        const auto before = s.row();
        s.script.retrieveOk = false;
        m->downloadUpdates(); // DownloadUpdates/Failed
        QVERIFY(!m->persistState(true));
        // InProgress: the hook of the stage stores and is refused.
        bool refused = false;
        auto m2 = s.manager();
        // The callback runs inside the stage, which is how a test on one thread can try to store
        // while the state is InProgress. It does nothing at the later Finished.
        m2->setStateChangedCallback([&](BaseModuleUpdateManager* who) {
            if (who->state() == QtUpdate::InProgress)
                refused = !who->persistState(true);
        });
        m2->checkForUpdates();
        QVERIFY(refused);
        // The same version as the installed one, so the check finishes but has no update worth
        // storing.
        s.script.offeredVersion = "1.0";
        auto m3 = s.manager();
        m3->checkForUpdates();
        QVERIFY(!m3->persistState(true)); // nothing newer
        QCOMPARE(s.row(), before);
    }

    void restoreRefusesBadRows_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("initiator");
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("restores");
        const QString info = R"({"downloadURL":"u","installParameters":"","version":"2.0"})";
        // The rows after this one spoil it in one way or another, so that a refusal can be traced
        // to a single cause.
        QTest::newRow("good") << "1.0" << 0 << 3 << 1 << info << true;
        // The fake module is at 1.0; a row written under 0.9 belongs to another installed version
        // and is not taken over.
        QTest::newRow("another version") << "0.9" << 0 << 3 << 1 << info << false;
        QTest::newRow("unfinished") << "1.0" << 0 << 1 << 1 << info << false;
        QTest::newRow("failed") << "1.0" << 1 << 2 << 1 << info << false;
        QTest::newRow("stage out of range") << "1.0" << 7 << 3 << 1 << info << false;
        QTest::newRow("state out of range") << "1.0" << 0 << 9 << 1 << info << false;
        QTest::newRow("initiator out of range") << "1.0" << 0 << 3 << -4 << info << false;
        QTest::newRow("info not JSON") << "1.0" << 0 << 3 << 1 << "version 2.0" << false;
        // Thirty characters end inside the second key, at "installPar, so the JSON is neither
        // closed nor complete.
        QTest::newRow("info cut") << "1.0" << 0 << 3 << 1 << info.left(30) << false;
        QTest::newRow("info empty") << "1.0" << 0 << 3 << 1 << "" << false;
        QTest::newRow("downloaded file missing") << "1.0" << 2 << 3 << 1 << info << false;
    }
    void restoreRefusesBadRows()
    {
        Store s;
        s.open();
        QtAppUpdateManagerPersistState r;
        QFETCH(QString, version);
        QFETCH(int, stage);
        QFETCH(int, state);
        QFETCH(int, initiator);
        QFETCH(QString, info);
        r.currentVersion = version;
        r.stage = stage;
        r.state = state;
        r.initiator = initiator;
        r.info = info;
        // The path is stored but no such file is created, which is what the stage 2 row is about.
        r.file = stage == 2 ? s.dir.filePath("setup.exe") : QString();
        QVERIFY(s.managers->updateState("Veltrane", r));
        auto m = s.manager();
        QTEST(m->persistState(false), "restores");
        QFETCH(bool, restores);
        if (!restores) {
            QCOMPARE(m->state(), int(QtUpdate::Ready));
            // A refused row must leave nothing behind, neither an offer nor a worker, so that the
            // manager is as good as new.
            QVERIFY(!m->updateInfo() && !m->worker(0));
        }
        QCOMPARE(s.row(), r); // a restore never writes
    }

    void nextRunShowsTheUpdateWithoutACheck()
    {
        Store s;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000456LL, Qt::UTC);
        // The objects made in the loop body end with each round, so the second open() starts
        // without anything left from the first run.
        for (int run = 0; run < 2; ++run) {
            s.open();
            auto updates = QSharedPointer<QtSqlAppUpdatePersistStatesManager>::create(s.db);
            QtAppUpdatesManager apps(updates, s.managers);
            apps.setClock([now] { return now; });
            QtAppUpdatesManager::AddUpdaterParams p;
            p.customizer = std::make_unique<FakeCustomizer>(s.script);
            p.moduleManager = s.module;
            apps.addUpdater(std::move(p));
            BaseModuleUpdateManager* m = apps.updaterCore("Veltrane")->manager();
            if (run == 0) {
                QVERIFY(!m->updateInfo());
                apps.updaterCore("Veltrane")->checkForUpdates(QtUpdate::InitiatorUser, 0);
                auto* async = dynamic_cast<AsyncModuleUpdateManager*>(m);
                QTRY_VERIFY(!async->isBusy());
            } else {
                // No check was requested in this run: adding the updater has already restored the
                // offer.
                QCOMPARE(m->updateInfo()->version, std::string("2.0"));
                QCOMPARE(m->state(), int(QtUpdate::Finished));
                QCOMPARE(updates->state("Veltrane").lastSuccCheckTime, now);
            }
        }
        // The log spans both runs, so a single "check" shows that the second run needed none.
        QCOMPARE(s.script.joinedLog(), std::string("check"));
    }

    void checkTimesRoundTripInMilliseconds()
    {
        Store s;
        s.open();
        QtAppUpdatePersistState t;
        t.lastCheckTime = QDateTime::fromMSecsSinceEpoch(1765000000123LL, Qt::UTC);
        t.lastSuccCheckTime = t.lastCheckTime.addMSecs(7);
        t.flags = 1;
        {
            QtSqlAppUpdatePersistStatesManager updates(s.db);
            // A module without a row yields a state with an invalid time, which is how "never
            // checked" looks to the caller.
            QVERIFY(!updates.state("Veltrane").lastCheckTime.isValid());
            QVERIFY(updates.updateState("Veltrane", t));
        }
        s.open();
        QtSqlAppUpdatePersistStatesManager updates(s.db);
        const auto back = updates.state("Veltrane");
        QCOMPARE(back.lastCheckTime.toMSecsSinceEpoch(), 1765000000123LL);
        // 123 ms plus 7 ms gives 130, so storing whole seconds would lose both values.
        QCOMPARE(back.lastSuccCheckTime.toMSecsSinceEpoch(), 1765000000130LL);
        QCOMPARE(back.flags, 1u);
    }
};

QTEST_MAIN(TestUpdatePersistState)
#include "tst_updatepersiststate.moc"
