/*
 * Tests the request that goes out in the form of an automatic update check while automatic checks
 * are turned off. AppUpdateCheckImitationManager decides when one is due,
 * AppUpdateImitationManager downloads the answer, and the parcel inside it goes on to the parcel
 * manager. ImitationRun wires these together with clocks that the tests move by hand, and
 * decideAfter() triggers one decision and waits for its request. The web server is shared by all
 * tests: its log is cleared before each one, but a changed answer stays until a test puts it back.
 */
#include <QSignalSpy>
#include <QTest>

#include "appsettings.h"
#include "appsettingsmanager.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "update/qt/easywwwmemdownloader.h"
#include "updates/appupdateschecksmanager.h"
#include "updates/appupdatesmanager.h"
#include "updates/appupdatesparcelmanager.h"
#include "updates/imitation/appupdatecheckimitationmanager.h"
#include "updates/imitation/appupdateimitationmanager.h"
#include "updatestestcore.h"
#include "updatesweb.h"

namespace {

const QDateTime Day0 = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
constexpr qint64 Hour = 3600;

// One run of the program's imitation over the real memory downloader: its
// clocks are the test's, its decisions are driven by hand.
struct ImitationRun
{
    // The clock functions below read these members through "this", so the object has to stay where
    // it was built.
    QDateTime now = Day0;
    qint64 monotonicMs = 0;
    QSharedPointer<SwitchedFrontendLoadManager> load = QSharedPointer<SwitchedFrontendLoadManager>::create();
    QSharedPointer<AppUpdatesManager> updates;
    QSharedPointer<AppUpdatesChecksManager> checks;
    QSharedPointer<AppUpdateImitationManager> imitation;
    QSharedPointer<AppUpdatesParcelManager> parcels = QSharedPointer<AppUpdatesParcelManager>::create();
    // Declared last and therefore destroyed first, while the managers it uses still exist.
    std::unique_ptr<AppUpdateCheckImitationManager> decider;

    ImitationRun(const UpdatesCoreRun& run, UpdatesWeb& web, bool autoChecks)
    {
        load->setReady(true);
        // Written before the managers are built, since the decider queues its first decision at
        // construction.
        run.helper->settingsManager()->setValue(AppSettings::settingName(AppSettings::CheckUpdatesAutomatically),
                                                autoChecks ? "1" : "0");
        auto stats = QSharedPointer<StatsToSendWithAutoUpdate>::create(
            StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr));
        updates = QSharedPointer<AppUpdatesManager>::create(
            run.helper, QSharedPointer<QtAppModuleManager>::create("Veltrane", "6.0.0.1"),
            web.rig->modules.downloadFactory(), stats, QDir(run.helper->programDir()));
        checks = QSharedPointer<AppUpdatesChecksManager>::create(run.helper->settingsManager(), load, updates, stats,
                                                                 nullptr, 3600000, [this] { return now; });
        AppUpdateImitationManager::Sources is;
        is.queryHelper = run.helper->serverQueryHelper();
        is.miscData = run.helper->miscData();
        is.memDownloader = web.rig->modules.easyWwwMemDownloader();
        is.stats = stats;
        is.clock = [this] { return now; };
        imitation = QSharedPointer<AppUpdateImitationManager>::create(is);
        // Takes the path of a real parcel, so a test can watch for showDonate on the parcel
        // manager.
        QObject::connect(imitation.data(), &AppUpdateImitationManager::parcel, parcels.data(),
                         &AppUpdatesParcelManager::parseParcel);
        AppUpdateCheckImitationManager::Sources cs;
        cs.checksManager = checks;
        cs.imitationManager = imitation;
        cs.miscData = run.helper->miscData();
        cs.clock = [this] { return now; };
        cs.monotonicMs = [this] { return monotonicMs; };
        cs.pauseMs = 3600000; // decisions are driven by hand
        decider = std::make_unique<AppUpdateCheckImitationManager>(cs);
    }
    // One decision after `secs` have passed; true when it sent a request that ended.
    bool decideAfter(qint64 secs, UpdatesWeb& web)
    {
        now = now.addSecs(secs);
        // Both clocks move by the same span, as they would in a running program: 3600 seconds are
        // 3600000 ms.
        monotonicMs += secs * 1000;
        const int before = int(web.checks().size());
        // Called by name through the meta-object. Caller and decider share a thread, so the call
        // is direct and isRunning() already shows the decision on the next line.
        QMetaObject::invokeMethod(decider.get(), "check");
        if (!imitation->isRunning())
            return false;
        // True needs an end within 20 seconds and exactly one new logged request. The quality of
        // the answer plays no part, so a 503 counts too.
        return QTest::qWaitFor([&] { return !imitation->isRunning(); }, 20000) && web.checks().size() == before + 1;
    }
};

} // namespace

class TstUpdateImitation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(web.start()); }
    void cleanupTestCase() { web.stop(); }
    void init() { web.forget(); }
    void neverWithAutomaticChecksOn();
    void firstDecisionAtOnceThenDailyAcrossARestart();
    void failureRetriedAfterThreeHours();
    void noneWithinADayOfAUserCheck();
    void otherClientsDownloadsAreIgnored();

private:
    UpdatesWeb web;
};

void TstUpdateImitation::neverWithAutomaticChecksOn()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    ImitationRun imitation(run, web, true);
    QTest::qWait(50); // the queued first decision
    QVERIFY(!imitation.imitation->isRunning());
    // Thirty hours is well past the daily distance, so only the setting can hold the request back.
    QVERIFY(!imitation.decideAfter(30 * Hour, web));
    QCOMPARE(web.checks().size(), 0);
}

void TstUpdateImitation::firstDecisionAtOnceThenDailyAcrossARestart()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    web.lastAnswer = {200, {}, R"({"version":"9.0.0.0","parcel":"{\"showDonate\":true}"})"};
    {
        ImitationRun first(run, web, false);
        // Attached before the event loop runs, because the first decision and its parcel come only
        // from there.
        QSignalSpy donate(first.parcels.data(), &AppUpdatesParcelManager::showDonate);
        // Queued at construction: the first decision comes with the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(web.checks().size(), 1, 20000);
        QTRY_VERIFY(!first.imitation->isRunning());
        QCOMPARE(first.imitation->error().code, 0);
        const QByteArray path = web.checks().first();
        QVERIFY2(path.contains("&initiator=1&initiatorId=0&"), path.constData());
        QVERIFY(!path.contains("portable=1"));
        // The stored time is the test's clock, which has not moved since construction.
        QCOMPARE(run.helper->miscData()->lastAppSuccUpdCheckImitationTime(), Day0);
        QCOMPARE(donate.size(), 1);
        // Nothing is offered from it.
        QVERIFY(!first.updates->updaterCore("Veltrane")->manager()->updatesAvailable());
        // At 23 hours the request is refused; one more hour makes exactly 24, which is enough.
        QVERIFY(!first.decideAfter(23 * Hour, web));
        QVERIFY(first.decideAfter(Hour, web));
    }
    // The next run keeps the day's distance from the stored time.
    ImitationRun second(run, web, false);
    // Set before the event loop runs the queued decision. The last request was at 24 hours, so
    // only one hour has passed. The new run's monotonic clock is back at 0, so the distance has to
    // come from the stored time.
    second.now = Day0.addSecs(25 * Hour);
    QTest::qWait(50);
    QCOMPARE(web.checks().size(), 2);
    // Now 23 hours after the last request; the next step reaches 24.
    QVERIFY(!second.decideAfter(22 * Hour, web));
    QVERIFY(second.decideAfter(Hour, web));
    web.lastAnswer = {200, {}, R"({"version":"1.0.0.0"})"};
}

void TstUpdateImitation::failureRetriedAfterThreeHours()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    web.lastAnswer = {503, {}, "busy"};
    ImitationRun imitation(run, web, false);
    QTRY_COMPARE_WITH_TIMEOUT(web.checks().size(), 1, 20000);
    QTRY_VERIFY(!imitation.imitation->isRunning());
    QVERIFY(imitation.imitation->error().code != 0);
    // A failed download stores no time, so the daily distance does not start and the shorter wait
    // applies.
    QVERIFY(!run.helper->miscData()->lastAppSuccUpdCheckImitationTime().isValid());
    // Two hours after the failure is too early, while the next step makes three and sends again,
    // with the server still answering 503.
    QVERIFY(!imitation.decideAfter(2 * Hour, web));
    QVERIFY(imitation.decideAfter(Hour, web));
    // A reply that is no update information: the download counts, the result is code 7.
    web.lastAnswer = {200, {}, "<html>"};
    QVERIFY(imitation.decideAfter(3 * Hour, web));
    QCOMPARE(imitation.imitation->error().code, 7);
    // The time is stored although the answer was of no use, since the download itself succeeded.
    QCOMPARE(run.helper->miscData()->lastAppSuccUpdCheckImitationTime(), imitation.now);
    web.lastAnswer = {200, {}, R"({"version":"1.0.0.0"})"};
}

void TstUpdateImitation::noneWithinADayOfAUserCheck()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    // Taken from a first run and written back below, so that only the last check time differs from
    // a state the program made itself.
    QtAppUpdatePersistState state;
    {
        ImitationRun probe(run, web, true); // makes the tables, sends nothing
        state = probe.updates->updatesStates()->state("Veltrane");
        state.lastCheckTime = Day0.addSecs(-Hour);
        QVERIFY(probe.updates->updatesStates()->updateState("Veltrane", state));
    }
    ImitationRun imitation(run, web, false);
    QTest::qWait(50);
    QCOMPARE(web.checks().size(), 0);
    // The user's check was an hour before Day0, so 22 hours later it is 23 hours old, and the next
    // hour completes the day.
    QVERIFY(!imitation.decideAfter(22 * Hour, web));
    QVERIFY(imitation.decideAfter(Hour, web));
}

void TstUpdateImitation::otherClientsDownloadsAreIgnored()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    // Blanks after the object leave the JSON valid. The request must still be running when the
    // signal below is sent by hand.
    web.lastAnswer = {200, {}, QByteArray(R"({"version":"1.0.0.0"})") + QByteArray(4000, ' '), -1, 200};
    ImitationRun imitation(run, web, false);
    QTRY_VERIFY(imitation.imitation->isRunning());
    AbstractDownloadSourceInfo other;
    other.url = QUrl("http://127.0.0.1:1/other");
    // The downloader is shared, and its signal reaches its listeners whoever asked for the
    // download. The imitation has to compare the source, or it would end here with "x" as its
    // answer.
    emit web.rig->modules.easyWwwMemDownloader()->finished(other, "x", AbstractError());
    QVERIFY(imitation.imitation->isRunning());
    QVERIFY(!run.helper->miscData()->lastAppSuccUpdCheckImitationTime().isValid());
    // The request's own answer then ends it normally, which shows that the other download has not
    // disturbed it.
    QTRY_VERIFY_WITH_TIMEOUT(!imitation.imitation->isRunning(), 20000);
    QCOMPARE(imitation.imitation->error().code, 0);
    web.lastAnswer = {200, {}, R"({"version":"1.0.0.0"})"};
}

QTEST_MAIN(TstUpdateImitation)
#include "tst_updateimitation.moc"
