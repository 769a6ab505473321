/*
 * Runs the program's update check against a loopback service with scripted answers, and tests the
 * progress arithmetic on its own. The first test goes through the QML facade and follows
 * statistics, report id and banner over three checks; the second builds the whole updates module
 * and stops it in the middle of a check. Both take a fresh core helper from UpdatesCoreRun, while
 * the server in UpdatesWeb is shared. The service and the downloads need this thread's event loop,
 * so waiting for a check has to go through QTest::qWaitFor or the QTRY macros.
 */
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "appserverqueryhelper.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "stats/downloadserrorsautomaticreportkeeper.h"
#include "update/qt/asyncmoduleupdatemanager.h"
#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/downloaddataistreambyurlprovider.h"
#include "update/qt/moduleupdatercore.h"
#include "testslowdown.h"
#include "testthreadsstacks.h"
#include "updates/appupdatesmanager.h"
#include "updates/appupdatesmodule.h"
#include "updates/appupdatesparcelmanager.h"
#include "updates/cppqmlupdates.h"
#include "updates/cppqmlupdatesmanager.h"
#include "updatestestcore.h"
#include "updatesweb.h"

class TstWholeAppUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(web.start()); }
    void cleanupTestCase() { web.stop(); }
    void usersChecksCarryStatisticsUntilOneGetsThrough();
    void stopDuringACheckTheServiceHoldsDoesNotWaitForIt();
    void progressOfTheRange_data();
    void progressOfTheRange();

private:
    // One server for all the tests, and its request log keeps growing. The first test counts from
    // an empty log, so a test put before it that makes checks would have to call forget().
    UpdatesWeb web;
};

void TstWholeAppUpdateCheck::usersChecksCarryStatisticsUntilOneGetsThrough()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    auto errors = QSharedPointer<DownloadsErrorsAutomaticReportKeeper>::create(nullptr, run.helper->miscDataTable());
    errors->onNewError(3, AbstractError(7, "GenericError", "httpdownload,120"));
    // Taken before the first check, because the keeper's query becomes empty once the report has
    // been delivered.
    const QByteArray ders = errors->statsQuery();
    QVERIFY(!ders.isEmpty());
    auto sources = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.hasEngine = true;
    sources.errorsReportKeeper = errors;
    auto stats = QSharedPointer<StatsToSendWithAutoUpdate>::create(sources);
    auto updates = QSharedPointer<AppUpdatesManager>::create(
        run.helper, QSharedPointer<QtAppModuleManager>::create("Veltrane", "6.0.0.1"),
        web.rig->modules.downloadFactory(), stats, QDir(home.path()));
    updates->setPollInterval(20);
    QVERIFY(updates->appFolderWritable());
    AppUpdatesParcelManager parcels;
    connect(updates.data(), &QtAppUpdatesManager::parcel, &parcels, &AppUpdatesParcelManager::parseParcel);
    QSignalSpy banners(&parcels, &AppUpdatesParcelManager::remoteBannerInfo);
    // Ends at 3, one for each check: reset() does not run the callback.
    int refreshes = 0;
    CppQmlUpdates facade(updates, [&] {
        ++refreshes;
        stats->refreshOwnThreadPart();
    });
    auto* wholeApp = qobject_cast<CppQmlUpdatesManager*>(facade.wholeApp());
    QVERIFY(wholeApp);
    QCOMPARE(wholeApp->state(), QtUpdate::Ready);
    QCOMPARE(wholeApp->progress(), -1);

    BaseModuleUpdateManager* manager = updates->updaterCore("Veltrane")->manager();
    auto* async = dynamic_cast<AsyncModuleUpdateManager*>(manager);
    QVERIFY(async);
    // The service logs a request before it answers: the stage runs by then. The
    // worker drops its download in this thread, the test's network thread, so
    // it must be done before a reset here waits for the worker.
    const auto check = [&] {
        // The state alone would not do: before the new check begins it still holds the last one's
        // result, and the wait would end at once.
        const auto before = web.checks().size();
        wholeApp->checkForUpdates();
        return QTest::qWaitFor(
                   [&] {
                       return web.checks().size() > before && manager->state() != QtUpdate::InProgress
                           && !async->isBusy();
                   },
                   20000)
            && QTest::qWaitFor([&] { return int(wholeApp->state()) == manager->state(); }, 5000);
    };
    const QString common = run.helper->serverQueryHelper()->commonQuery(AppServerQueryHelper::QueryPartAll);
    // Ends in "&&", after which comes either the errors report and its id or, with nothing to
    // report, ytdr directly.
    const QByteArray expected = ("/vlt6/checkupdate/?" + common + "&initiator=2&initiatorId=0&&").toLatin1();

    // The request succeeds as HTTP but the body cannot be read as an answer. That must count as a
    // failed check, and the report as not delivered.
    web.answers = {{200, {}, "<html>not update information</html>"}};
    QVERIFY(check());
    QCOMPARE(wholeApp->state(), QtUpdate::Failed);
    QCOMPARE(web.checks().size(), 1);
    QCOMPARE(web.checks().at(0), expected + ders + "&brepid=0&ytdr=0-0-0");
    QCOMPARE(stats->submittedRequests(), 0);

    // The unread reply delivered nothing: the same report and id again.
    web.answers = {{200, {}, R"({"version":"6.0.0.1","downloadURL":"http://127.0.0.1:1/s","installParameters":"","parcel":"{\"banner\":{\"id\":\"b7\",\"url\":\"https://b/7\"}}"})"}};
    wholeApp->reset();
    QTRY_COMPARE(wholeApp->state(), QtUpdate::Ready);
    QVERIFY(check());
    QCOMPARE(wholeApp->state(), QtUpdate::Finished);
    QVERIFY(!wholeApp->updatesAvailable());
    QCOMPARE(web.checks().at(1), web.checks().at(0));
    QTRY_COMPARE(stats->submittedRequests(), 1);
    QCOMPARE(stats->backendReportId(), qint64(1));
    // The new id is also written to the database, so it does not depend on this stats object
    // staying alive.
    QCOMPARE(run.helper->miscDataTable()->read("auBackendReportId").toLongLong(), 1);
    // The parcel is JSON inside a JSON string; it travels by the manager's parcel signal to
    // parseParcel(), which announces the banner.
    QTRY_COMPARE(banners.size(), 1);
    QCOMPARE(banners.at(0).at(0).toJsonObject().value("id").toString(), QString("b7"));

    // The report went: the next check carries only the downloads report.
    QTRY_VERIFY(errors->statsQuery().isEmpty());
    // No scripted answer is left, so the service replies with lastAnswer. A check can start from
    // Finished without a reset.
    QVERIFY(check());
    QCOMPARE(web.checks().at(2), expected + "ytdr=0-0-0");
    QCOMPARE(refreshes, 3);
}

// The program ends with a check in flight that the service never answers, its
// stop's abort coming as the check begins: before the check asked for its
// download. The stop must not wait for that download (here it would wait for
// ever: the service and the downloads run in the thread that waits).
void TstWholeAppUpdateCheck::stopDuringACheckTheServiceHoldsDoesNotWaitForIt()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    WwwTestServer::Response held;
    // The header promises 1000 bytes, the body has one and the connection stays open, so the
    // download can neither complete nor fail by itself.
    held.headers = {{"Content-Length", "1000"}};
    held.body = "{";
    held.holdOpen = true;
    web.answers = {held};
    AppUpdatesModule::Sources sources;
    sources.core = run.helper;
    sources.moduleManager = QSharedPointer<QtAppModuleManager>::create("Veltrane", "6.0.0.1");
    sources.downloadFactory = web.rig->modules.downloadFactory();
    sources.stats = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.programDir = home.path();
    sources.previousVersionCheckLater = true;
    AppUpdatesModule module(sources);
    module.initialize(true);
    QVERIFY(!module.initFailed(true));
    ModuleUpdaterCore* core = module.updatesManager->updaterCore("Veltrane");
    QVERIFY(core);

    std::atomic<int> begun{0};
    const int boundMs = testScaledMs(20000);
    // The hook holds the check at its very beginning until the stop's abort arrives, which fixes
    // an order that would otherwise depend on timing.
    core->hooks().add([&begun, boundMs](BaseModuleUpdateManager* m) {
        if (m->stage() != QtUpdate::CheckUpdates || m->state() != QtUpdate::InProgress)
            return;
        const auto worker = m->currentWorker();
        const auto progress = worker ? worker->progress() : nullptr;
        auto* provider = dynamic_cast<DownloadDataIstreamByUrlProvider*>(progress.get());
        if (!provider)
            return;
        // Shared with the connected lambda, which may stay connected after this call has returned.
        auto aborted = std::make_shared<std::atomic<bool>>(false);
        // A direct connection sets the flag in the thread that emits. A queued one would have to
        // wait for an event loop that the sleeping loop below may be blocking.
        QObject::connect(provider, &DownloadDataIstreamByUrlProvider::abortRequested, provider,
                         [aborted] { *aborted = true; }, Qt::DirectConnection);
        ++begun;
        // On once the stop's abort has reached the check.
        QDeadlineTimer deadline(boundMs);
        while (!*aborted && !deadline.hasExpired())
            QThread::msleep(1);
    });
    const auto checksBefore = web.checks().size();
    QVERIFY(core->checkForUpdates(QtUpdate::InitiatorUser, 0));
    // From here on the check is known to sit inside the hook, so the stop below meets it before
    // its download.
    QVERIFY(QTest::qWaitFor([&] { return begun.load() == 1; }, boundMs));

    // Nothing here can end a stop that waits: a watchdog shows where it waits.
    std::mutex mutex;
    std::condition_variable stopped;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // Waits three times as long as the hook may hold the check, so the hook's own delay cannot
        // set it off. The predicate is tested under the lock, so a stop that ends before this wait
        // begins is not missed.
        if (stopped.wait_for(lock, std::chrono::milliseconds(3 * boundMs), [&] { return done; }))
            return;
        fputs(qPrintable(testThreadsStacks(getpid())), stderr);
        qFatal("the updates' stop waited for the check the service holds");
    });
    module.initialize(false);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    stopped.notify_all();
    // Needed before the mutex and the flag go out of scope: the thread uses both by reference.
    watchdog.join();
    QVERIFY(!module.initFailed(false));
    // No request reached the service: the abort came before the check asked for its download.
    QCOMPARE(web.checks().size(), checksBefore);
    // The held answer was never taken, and a later check would otherwise receive it.
    web.answers.clear();
}

void TstWholeAppUpdateCheck::progressOfTheRange_data()
{
    QTest::addColumn<quint64>("minimum");
    QTest::addColumn<quint64>("maximum");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("percent");
    // (50 - 0) / (200 - 0) * 100 = 25.
    QTest::newRow("from zero") << quint64(0) << quint64(200) << quint64(50) << 25;
    QTest::newRow("minimum counts") << quint64(100) << quint64(200) << quint64(150) << 50;
    QTest::newRow("at the end") << quint64(100) << quint64(200) << quint64(200) << 100;
    QTest::newRow("empty range") << quint64(0) << quint64(0) << quint64(0) << -1;
    QTest::newRow("maximum equals minimum") << quint64(7) << quint64(7) << quint64(7) << -1;
    // The values are unsigned: 3 - 9 would wrap to a huge number, so such a range has to be caught
    // before subtracting and counts as empty.
    QTest::newRow("maximum below minimum") << quint64(9) << quint64(3) << quint64(5) << -1;
    // 10 - 100 would wrap in the same way; the result is held at 0 and is not -1, since the range
    // itself is valid.
    QTest::newRow("value below minimum") << quint64(100) << quint64(200) << quint64(10) << 0;
}

// (value - minimum) / (maximum - minimum) * 100; -1 when the range is empty.
void TstWholeAppUpdateCheck::progressOfTheRange()
{
    QFETCH(quint64, minimum);
    QFETCH(quint64, maximum);
    QFETCH(quint64, value);
    QFETCH(int, percent);
    QCOMPARE(CppQmlUpdatesManager::progressPercent(minimum, maximum, value), percent);
}

QTEST_MAIN(TstWholeAppUpdateCheck)
#include "tst_wholeappupdatecheck.moc"
