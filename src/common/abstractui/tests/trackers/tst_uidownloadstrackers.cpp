/*
 * Tests the user interface's downloads trackers, tag helpers, review requests and frontend loader.
 * Most tests change records or live state in UiTestKeepers; the engine's tracker and summaries
 * derive id sets and sums from them, and the test reads or spies on the object built on top. Where
 * an update may arrive later through the event loop, a QTRY_ macro waits for it before plain
 * checks go on. Tags come from FakeTagsManager, and the speed and review tests move a clock by
 * hand instead of waiting.
 */
#include "appmiscdata.h"
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "faketagsmanager.h"
#include "frontend/abstractuiappreview.h"
#include "frontend/appabstractuidirectlyconnectedfrontendasyncloadmanager.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "signalsrecorder.h"
#include "tags/abstractuidownloadstagmanagerhelper.h"
#include "tags/abstractuidownloadstagshelper.h"
#include "tags/abstractuidownloadstagsmanagerhelper.h"
#include "tags/abstractuidownloadtagshelper.h"
#include "trackers/abstractuidownloadslogics.h"
#include "trackers/abstractuidownloadsspeedtracker.h"
#include "trackers/abstractuidownloadsstats.h"
#include "trackers/abstractuidownloadstracker.h"
#include "uitestkeepers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The engine's real keepers, summaries and downloads tracker, with the user
// interface's tracker over them.
struct TrackersFixture
{
    // Members are initialised in the order they are declared, and each one below takes some of
    // those above it, so this order has to stay.
    UiTestKeepers keepers;
    QSharedPointer<ParentsWithChildDownloadsSummInfoManager> summaries =
        QSharedPointer<ParentsWithChildDownloadsSummInfoManager>::create(keepers.infos, keepers.runTime);
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> flags =
        QSharedPointer<AbstractDownloadsInfosFlagsTracker>::create(keepers.infos);
    // The predicate is true for records whose createdBy isn't 1. UiTestKeepers::add fills in 1, so
    // this concerns only records where a test sets another value, as
    // remoteResourceChangedOnlyOnRisingBit does with 2.
    QSharedPointer<AbstractDownloadsTracker> engineTracker = QSharedPointer<AbstractDownloadsTracker>::create(
        keepers.infos, keepers.runTime, summaries,
        [](const AbstractDownloadPersistentInfo& info) { return info.createdBy != 1; });
    QSharedPointer<AbstractUiDownloadsTracker> tracker = QSharedPointer<AbstractUiDownloadsTracker>::create(
        engineTracker, flags.toWeakRef(), keepers.infos, summaries);

    void setMissing(qint64 id, bool missing)
    {
        keepers.runTime->changeFlags(id, AbstractDownloadRunTimeInfo::FlagMissingFiles, missing ? BfumAdd : BfumClear,
                                     false);
    }
};

// A parent of -1 means a top-level download. The file list is cleared only at the end, because
// files[0] has to exist when its flag is set.
AbstractDownloadPersistentInfo trackersRecord(qint64 parent = -1, const QList<qint64>& children = {})
{
    AbstractDownloadPersistentInfo record = UiTestRecords::withPaths({QStringLiteral("f.bin")});
    record.parentDownloadId = parent;
    record.rarelySet.edit().childrenDownloadsIds = children;
    // Only files on disk can go missing.
    record.files[0].flags |= AbstractDownloadFileInfo::FileCreated;
    if (!children.isEmpty())
        record.files.clear(); // a batch parent: its files are its children's
    return record;
}

// Takes `a` by value because QSet::intersect changes the set it is called on.
QSet<qint64> trackersIntersect(QSet<qint64> a, const QSet<qint64>& b)
{
    return a.intersect(b);
}

} // namespace

class TstUiDownloadsTrackers : public QObject
{
    Q_OBJECT

private slots:
    void missingFilesOfChildrenCountUntilParentMissesAll();
    void ignoringMissingFiles();
    void remoteResourceChangedOnlyOnRisingBit();
    void averageSpeeds();
    void totalSpeedsFollowTheKeeper();
    void lockPredicates();
    void perDownloadTagsHelper();
    void perTagHelpers();
    void perTagHelperFollowsReset();
    void appReviewRequests();
    void appReviewDeclinedForGood();
    void directlyConnectedLoadManager();
};

// Download 1 stands alone and 3 is the parent of 4 and 5. The count goes from 0 to 1 to 2 as 1 and
// 4 go missing. When 5 follows, it stays at 2: all four ids are missing then, but only 1 and 3
// have no parent.
void TstUiDownloadsTrackers::missingFilesOfChildrenCountUntilParentMissesAll()
{
    TrackersFixture f;
    f.keepers.add(1, trackersRecord());
    f.keepers.add(3, trackersRecord(-1, {4, 5}));
    f.keepers.add(4, trackersRecord(3));
    f.keepers.add(5, trackersRecord(3));
    QCOMPARE(f.tracker->missingFilesDownloadsCount(), 0);

    QSignalSpy changed(f.tracker.data(), &AbstractUiDownloadsTracker::missingFilesDownloadsCountChanged);
    f.setMissing(1, true);
    QTRY_COMPARE(f.tracker->missingFilesDownloadsCount(), 1);
    f.setMissing(4, true);
    QTRY_COMPARE(f.tracker->missingFilesDownloadsCount(), 2);
    QTRY_VERIFY(!changed.isEmpty()); // both changes told, together or apart

    // Once the parent's summary reports all missing, its children no longer count.
    f.setMissing(5, true);
    QTRY_VERIFY(f.summaries->summInfo(3).allFilesMissing);
    const QSet<qint64> missing = f.engineTracker->missingAllFilesIds();
    QVERIFY(missing.contains(4) && missing.contains(5));
    // Both sides are evaluated anew on each try, so the check can settle while the engine's set is
    // still changing.
    QTRY_COMPARE(f.tracker->missingFilesDownloadsCount(),
                 int(trackersIntersect(f.engineTracker->missingAllFilesIds(), f.engineTracker->idsWithNoParent()).size()));
    // Four downloads miss all their files; the parent stands for its two children.
    QTRY_COMPARE(f.engineTracker->missingAllFilesIds(), QSet<qint64>({1, 3, 4, 5}));
    QCOMPARE(f.tracker->missingFilesDownloadsCount(), 2);

    // The ignore switch leaves this count alone.
    const int count = f.tracker->missingFilesDownloadsCount();
    f.tracker->setIgnoreDownloadsWithMissingFiles(true);
    QCOMPARE(f.tracker->missingFilesDownloadsCount(), count);

    // A spell of changes, as the files check's batches over a library, is
    // told once, the counts already fresh; while ignored, those too.
    QTest::qWait(100);
    // The wait lets signals from the steps above arrive first; otherwise they would be counted
    // with the spell below.
    changed.clear();
    QSignalSpy total(f.tracker.data(), &AbstractUiDownloadsTracker::totalDownloadsCountChanged);
    // The set itself doesn't change here. The loop never returns to the event loop, so all 100
    // signals belong to one spell.
    for (int i = 0; i < 100; ++i)
        emit f.engineTracker->missingAllFilesIdsChanged();
    QTRY_COMPARE(changed.count(), 1);
    // QTRY_COMPARE stops at the first match, so wait once more to catch a late second signal.
    QTest::qWait(100);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(total.count(), 1);
}

// Download 1 is finished, 2 is idle and 3 runs with its files missing. With the switch on, 3
// leaves the total, which falls from 3 to 2, and the non-finished count, but it stays among the
// running ones and in the missing count.
void TstUiDownloadsTrackers::ignoringMissingFiles()
{
    TrackersFixture f;
    AbstractDownloadPersistentInfo finished = trackersRecord();
    finished.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    f.keepers.add(1, finished);
    f.keepers.add(2, trackersRecord());
    f.keepers.add(3, trackersRecord());
    AbstractDownloadLiveState live;
    live.running = true;
    f.keepers.runTime->setLiveState(3, live);
    f.setMissing(3, true);
    QTRY_COMPARE(f.tracker->runningDownloadsCount(), 1);
    QTRY_COMPARE(f.tracker->totalDownloadsCount(), 3);
    QTRY_VERIFY(f.engineTracker->missingAllFilesIds().contains(3));
    const int nonFinished = f.tracker->nonFinishedDownloadsCount();

    // Made only after the state has settled, so that late signals from the setup don't get into
    // the exact list below.
    SignalsRecorder recorder(f.tracker.data());
    f.tracker->setIgnoreDownloadsWithMissingFiles(true);
    // No event loop pass lies between the setter and take(), so these signals must come from
    // within the setter, in this order. The running and missing counts are not in the list, as the
    // switch leaves them alone.
    QCOMPARE(recorder.take(), QList<QByteArray>({"ignoreDownloadsWithMissingFilesChanged", "totalDownloadsCountChanged",
                                                 "finishedDownloadsCountChanged", "nonFinishedDownloadsCountChanged",
                                                 "hasPostFinishedTasksDownloadsCountChanged",
                                                 "hasDownloadsToStartChanged", "hasDownloadsToStopChanged"}));
    // take() emptied the list, so what is left to see is this second call, which sets the same
    // value and must stay silent.
    f.tracker->setIgnoreDownloadsWithMissingFiles(true);
    QVERIFY(recorder.take().isEmpty());
    QCOMPARE(f.tracker->totalDownloadsCount(), 2);
    QCOMPARE(f.tracker->nonFinishedDownloadsCount(), nonFinished - 1);
    QCOMPARE(f.tracker->finishedDownloadsCount(), 1);
    QCOMPARE(f.tracker->runningDownloadsCount(), 1);
    QCOMPARE(f.tracker->missingFilesDownloadsCount(), 1);
    QCOMPARE(f.tracker->runningIds(), QVariantList({qint64(3)}));
    QVERIFY(f.tracker->isRunningDownload(3));
    // An id that was never added gives false to both questions; it doesn't pass as non-finished.
    QVERIFY(!f.tracker->isRunningDownload(99));
    QVERIFY(!f.tracker->isNonFinishedDownload(99));
}

// Download 1 has createdBy 1 and download 2 has 2. Each gets one update that sets the flag and one
// that keeps it, and of these four only the first update of download 1 may signal.
void TstUiDownloadsTrackers::remoteResourceChangedOnlyOnRisingBit()
{
    TrackersFixture f;
    f.keepers.add(1, trackersRecord());
    AbstractDownloadPersistentInfo internal = trackersRecord();
    internal.createdBy = 2;
    f.keepers.add(2, internal);
    QSignalSpy spy(f.tracker.data(), &AbstractUiDownloadsTracker::remoteResourceChanged);
    for (qint64 id : {1, 2}) {
        AbstractDownloadPersistentInfo record = f.keepers.record(id);
        record.flags |= AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
        f.keepers.update(id, record);
        record.priority = 11; // the bit stays set
        f.keepers.update(id, record);
    }
    QTRY_COMPARE(spy.count(), 1);
    // Gives the three updates that must stay silent time to signal wrongly.
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), 1LL);

    // A flags tracker gone before construction: no connection, no signal.
    TrackersFixture g;
    g.keepers.add(1, trackersRecord());
    // g.flags is still alive; only this extra tracker is built without it.
    auto tracker = QSharedPointer<AbstractUiDownloadsTracker>::create(
        g.engineTracker, QWeakPointer<AbstractDownloadsInfosFlagsTracker>(), g.keepers.infos, g.summaries);
    QSignalSpy none(tracker.data(), &AbstractUiDownloadsTracker::remoteResourceChanged);
    AbstractDownloadPersistentInfo record = g.keepers.record(1);
    record.flags |= AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
    g.keepers.update(1, record);
    QTest::qWait(20);
    QCOMPARE(none.count(), 0);
}

void TstUiDownloadsTrackers::averageSpeeds()
{
    TrackersFixture f;
    auto speeds = QSharedPointer<AbstractDownloadsSpeedTracker>::create(f.keepers.runTime, f.summaries,
                                                                        f.engineTracker, true, 60, 60);
    // The clock reads `now` by reference, so raising the variable is what moves time on. feed
    // raises it by one after each value, which gives one sample per value.
    qint64 now = 1000;
    speeds->setClock([&now] { return now; });
    AbstractUiDownloadsSpeedTracker ui(speeds);
    QCOMPARE(ui.averageDownloadSpeed(1), 0LL);

    auto feed = [&](qint64 id, const QList<qint64>& values) {
        for (qint64 v : values) {
            AbstractDownloadLiveState live;
            live.running = true;
            live.payloadDownloadSpeed = v;
            live.downloadSpeed = v * 10; // never the raw speed
            live.payloadUploadSpeed = v / 2;
            f.keepers.runTime->setLiveState(id, live);
            speeds->updateSpeeds();
            ++now;
        }
        speeds->updateSpeeds(); // closes the last second
    };
    // The sum is 1600 over 5 samples, so the average is 320. Uploads are fed at half the value and
    // average 160. The raw speed is ten times higher and would give 3200.
    feed(1, {100, 200, 300, 400, 600});
    QCOMPARE(speeds->speedSamples(1)->downloadSamples.size(), quint64(5));
    QCOMPARE(ui.averageDownloadSpeed(1), 320LL);
    QCOMPARE(ui.averageUploadSpeed(1), 160LL);

    QList<qint64> sixty;
    for (qint64 i = 1; i <= 60; ++i)
        sixty.append(i * 100);
    ++now;
    feed(2, sixty);
    QCOMPARE(speeds->speedSamples(2)->downloadSamples.size(), quint64(60));
    // The mean of all 60 samples would be 3050 and that of the newest 30 would be 4550, so this
    // value pins the window at 31.
    QCOMPARE(ui.averageDownloadSpeed(2), 4500LL); // the newest 31: 3000 to 6000
    QCOMPARE(ui.averageUploadSpeed(99), 0LL);
}

// The state with 700 is set before the stats keeper exists, and the total still reads 0 right
// after it is made. The change to 800 then brings the payload speed, not the 999 in downloadSpeed.
// The upload of 30 is the same in both states and has to show as well.
void TstUiDownloadsTrackers::totalSpeedsFollowTheKeeper()
{
    TrackersFixture f;
    f.keepers.add(1, trackersRecord());
    AbstractDownloadLiveState live;
    live.running = true;
    live.downloadSpeed = 999;
    live.payloadDownloadSpeed = 700;
    live.payloadUploadSpeed = 30;
    f.keepers.runTime->setLiveState(1, live);
    auto keeper = QSharedPointer<AbstractDownloadsStatsKeeper>::create(f.keepers.infos, f.keepers.runTime,
                                                                       f.engineTracker, f.summaries);
    AbstractUiDownloadsStats stats(keeper);
    QCOMPARE(stats.totalDownloadSpeed(), 0LL);
    QSignalSpy download(&stats, &AbstractUiDownloadsStats::totalDownloadSpeedChanged);
    live.payloadDownloadSpeed = 800;
    f.keepers.runTime->setLiveState(1, live);
    QTRY_COMPARE(stats.totalDownloadSpeed(), 800LL);
    QCOMPARE(stats.totalUploadSpeed(), 30LL);
    // A stop at 700 on the way to 800 would make this 2.
    QCOMPARE(download.count(), 1);
}

// Both downloads run, but 1 has no resume support, so only its files are refused while the
// download itself is allowed. A lock reason on 2 turns both answers to false. The id -1 is refused
// by both predicates, while 77, which was never added, is allowed by both.
void TstUiDownloadsTrackers::lockPredicates()
{
    TrackersFixture f;
    auto schedules = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
    auto infos = QSharedPointer<AbstractUiDownloadsInfos>::create(f.keepers.infos, f.keepers.runTime, f.summaries,
                                                                  f.keepers.changers, schedules);
    AbstractUiDownloadsLogics logics(infos);
    AbstractDownloadPersistentInfo absent = trackersRecord();
    absent.resumeSupport = AbstractDownloadsUi::DownloadResumeSupportAbsent;
    f.keepers.add(1, absent);
    f.keepers.add(2, trackersRecord());
    AbstractDownloadLiveState live;
    live.running = true;
    f.keepers.runTime->setLiveState(1, live);
    f.keepers.runTime->setLiveState(2, live);

    QVERIFY(!logics.isLoAllowed(-1));
    QVERIFY(!logics.isFilesLoAllowed(-1));
    QVERIFY(logics.isLoAllowed(77));
    QVERIFY(logics.isFilesLoAllowed(77));
    // Waits until the infos object sees the running state, since the answer for the files of
    // download 1 depends on it.
    QTRY_VERIFY(infos->info(1)->running());
    QVERIFY(logics.isLoAllowed(1));
    QVERIFY(!logics.isFilesLoAllowed(1));
    QVERIFY(logics.isFilesLoAllowed(2));
    f.keepers.runTime->setLockReason(2, QStringLiteral("moving"));
    QTRY_VERIFY(!logics.isLoAllowed(2));
    QVERIFY(!logics.isFilesLoAllowed(2));
}

void TstUiDownloadsTrackers::perDownloadTagsHelper()
{
    auto tags = QSharedPointer<FakeTagsManager>::create();
    tags->addTag(1, QStringLiteral("a"), QColor());
    AbstractUiDownloadsTagsHelper helpers(tags);
    // helper returns an object without a QObject parent, so the caller owns it, hence the
    // unique_ptr. A second call for the same id makes another object, as the address check below
    // shows while the first one is still alive.
    std::unique_ptr<AbstractUiDownloadTagsHelper> seven(helpers.helper(7));
    std::unique_ptr<AbstractUiDownloadTagsHelper> eight(helpers.helper(8));
    QVERIFY(!seven->parent());
    QVERIFY(seven.get() != std::unique_ptr<AbstractUiDownloadTagsHelper>(helpers.helper(7)).get());
    QSignalSpy sevenSpy(seven.get(), &AbstractUiDownloadTagsHelper::tagsChanged);
    QSignalSpy eightSpy(eight.get(), &AbstractUiDownloadTagsHelper::tagsChanged);
    // Emitted by hand without touching the tags: a helper has to look for its own id in the list,
    // which holds 7 but not 8.
    emit tags->downloadsTagsChanged({3, 7, 12});
    QCOMPARE(sevenSpy.count(), 1);
    QCOMPARE(eightSpy.count(), 0);
    tags->changeDownloadsTag({7}, 1, true);
    QCOMPARE(sevenSpy.count(), 2);
    QCOMPARE(seven->tags(), QList<int>({1}));
    QVERIFY(eight->tags().isEmpty());
}

// Tag helpers are cached per tag, so a second request gives the same pointer, in contrast to the
// per-download helpers above. The list of a helper follows both its tag and the tracker's ignore
// switch: with 2 missing it shows {1, 2, 3} while the switch is off and {1, 3} while it is on.
void TstUiDownloadsTrackers::perTagHelpers()
{
    TrackersFixture f;
    for (qint64 id = 1; id <= 3; ++id)
        f.keepers.add(id, trackersRecord());
    auto tags = QSharedPointer<FakeTagsManager>::create();
    tags->addTag(5, QStringLiteral("five"), QColor());
    tags->changeDownloadsTag({1, 2, 3}, 5, true);
    AbstractUiDownloadsTagsManagerHelper helpers(tags, f.tracker);

    AbstractUiDownloadsTagManagerHelper* five = helpers.tagHelper(5);
    QVERIFY(five);
    QCOMPARE(helpers.tagHelper(5), five);
    QVERIFY(!helpers.tagHelper(6));
    tags->addTag(6, QStringLiteral("six"), QColor());
    QVERIFY(helpers.tagHelper(6)); // nothing was cached for the missing tag
    QCOMPARE(five->downloadsIds(), QList<double>({1, 2, 3}));

    QSignalSpy changed(five, &AbstractUiDownloadsTagManagerHelper::downloadsIdsChanged);
    f.setMissing(2, true);
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(five->downloadsIds(), QList<double>({1, 2, 3})); // not ignored yet
    f.tracker->setIgnoreDownloadsWithMissingFiles(true);
    QList<double> shown = five->downloadsIds();
    // Sorted because the order of the filtered list is not part of what is tested.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, QList<double>({1, 3}));
    const int before = changed.count();
    // Checked with no event loop pass in between: the helper answers each engine signal at once,
    // while the tracker's counts are told once per spell.
    emit f.engineTracker->missingAllFilesIdsChanged();
    QCOMPARE(changed.count(), before + 1); // even with the same list
    f.tracker->setIgnoreDownloadsWithMissingFiles(false);
    QCOMPARE(five->downloadsIds(), QList<double>({1, 2, 3}));

    QPointer<AbstractUiDownloadsTagManagerHelper> guard(five);
    tags->removeTag(5);
    QVERIFY(!helpers.tagHelper(5));
    // The lookup fails at once, but the helper object may be deleted later, so the QPointer is
    // polled until it turns null.
    QTRY_VERIFY(guard.isNull());
}

void TstUiDownloadsTrackers::perTagHelperFollowsReset()
{
    TrackersFixture f;
    auto tags = QSharedPointer<FakeTagsManager>::create();
    tags->addTag(1, QStringLiteral("one"), QColor());
    tags->addTag(2, QStringLiteral("two"), QColor());
    tags->changeDownloadsTag({10}, 1, true);
    AbstractUiDownloadsTagsManagerHelper helpers(tags, f.tracker);
    // The helper of tag 1 has to survive the reset, so a plain pointer will do. The one of tag 2
    // has to go, and a QPointer can show that without touching a deleted object.
    AbstractUiDownloadsTagManagerHelper* one = helpers.tagHelper(1);
    QPointer<AbstractUiDownloadsTagManagerHelper> two(helpers.tagHelper(2));
    QCOMPARE(one->downloadsIds(), QList<double>({10}));

    tags->resetAll({1}); // replaces the object of tag 1, drops tag 2
    QCOMPARE(helpers.tagHelper(1), one);
    // resetAll has deleted the old tag object by now, so a helper that kept its pointer would be
    // left with a dangling one.
    QCOMPARE(one->tag(), tags->tag(1));
    QTRY_VERIFY(two.isNull());
    QVERIFY(!helpers.tagHelper(2));

    // The helper follows the new object's changes.
    QSignalSpy changed(one, &AbstractUiDownloadsTagManagerHelper::downloadsIdsChanged);
    tags->changeDownloadsTag({11}, 1, true);
    QCOMPARE(changed.count(), 1);
    // The 10 was copied from the old tag object in resetAll, and the 11 was appended to the new
    // one.
    QCOMPARE(one->downloadsIds(), QList<double>({10, 11}));
}

namespace {

struct ReviewFixture
{
    // Declared first and so destroyed last, after the members that use the database file in it.
    QTemporaryDir dir;
    TrackersFixture engine;
    QSharedPointer<MultiThreadedSqlDatabaseManager> db;
    QSharedPointer<AppMiscData> misc;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::unique_ptr<AbstractUiAppReview> review;
    std::unique_ptr<QSignalSpy> requests;
    qint64 nextId = 1;

    // makeReview passes `misc` on, so the store has to be opened first.
    ReviewFixture()
    {
        openMisc();
        makeReview();
    }
    void openMisc()
    {
        // Each opening gets a name of its own, because create runs while the previous `db` is
        // still held. The file stays the same, so stored values carry over.
        static int n = 0;
        db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(dir.filePath(QStringLiteral("misc.sqlite")),
                                                                     QStringLiteral("review%1").arg(++n));
        db->openDatabase();
        misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    }
    // Replaces the spy along with the review, so the count starts from 0 again, while the stored
    // answers stay in `misc`.
    void makeReview()
    {
        review = std::make_unique<AbstractUiAppReview>(engine.keepers.infos, engine.engineTracker, misc);
        review->setClock([this] { return now; });
        requests = std::make_unique<QSignalSpy>(review.get(), &AbstractUiAppReview::requestReview);
    }
    // Ids are given out in call order, so a test that passes a parent has to know which id that
    // parent got.
    void addFinished(qint64 parent = -1)
    {
        AbstractDownloadPersistentInfo record = trackersRecord(parent);
        record.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
        engine.keepers.add(nextId++, record);
    }
};

} // namespace

// Ids 1 and 2 are finished and top-level, 3 is an unfinished parent, and 4 and 5 are its finished
// children, so only two downloads count. Id 6 is the third and brings the request. Id 7 brings no
// second one while the first has no answer.
void TstUiDownloadsTrackers::appReviewRequests()
{
    ReviewFixture f;
    f.addFinished();
    f.addFinished();
    f.engine.keepers.add(f.nextId++, trackersRecord(-1, {100, 101}));
    f.addFinished(3);
    f.addFinished(3);
    QCOMPARE(f.requests->count(), 0); // two top-level and any number of children
    f.addFinished();
    QCOMPARE(f.requests->count(), 1);
    f.addFinished();
    QCOMPARE(f.requests->count(), 1);

    // "Later": asked again three days after the answer, not before.
    f.review->reviewResult(true, true);
    QCOMPARE(f.misc->lastAppReviewRequestTime(), f.now);
    QVERIFY(!f.misc->dontRequestAppReview());
    // Three days are 3 x 86400000 = 259200000 ms. One millisecond less must stay silent, and the
    // next one is enough.
    f.now = f.now.addMSecs(259200000 - 1);
    f.addFinished();
    QCOMPARE(f.requests->count(), 1);
    f.now = f.now.addMSecs(1);
    f.addFinished();
    QCOMPARE(f.requests->count(), 2);

    // A stored time in the future suppresses it; one that is no date-time does not.
    f.misc->setLastAppReviewRequestTime(f.now.addDays(30));
    f.makeReview();
    f.addFinished();
    QCOMPARE(f.requests->count(), 0);
    // Written straight to the table, since the setter is given a date-time and this text is not
    // one.
    QVERIFY(f.misc->table()->write(QStringLiteral("lastAppReviewRequestTime"), QStringLiteral("not a time")));
    f.makeReview();
    f.addFinished();
    QCOMPARE(f.requests->count(), 1);
}

void TstUiDownloadsTrackers::appReviewDeclinedForGood()
{
    // reviewResult gets (true, false) in the first round and (false, false) in the second. Both
    // end the requests, unlike the (true, true) of appReviewRequests.
    for (const bool accepted : {false, true}) {
        ReviewFixture f;
        for (int i = 0; i < 3; ++i)
            f.addFinished();
        QCOMPARE(f.requests->count(), 1);
        f.review->reviewResult(!accepted, false);
        QVERIFY(f.misc->dontRequestAppReview());
        // Ten days are well past the three-day wait, so the silence below comes from the refusal
        // and not from the time.
        f.now = f.now.addDays(10);
        f.addFinished();
        QCOMPARE(f.requests->count(), 1);
        // The answer is stored: a later run never asks either.
        f.openMisc();
        // The old review still holds the previous store, so a new one is needed to read the answer
        // back from the file. The engine keeps its finished downloads, so there are more than
        // enough of them for a request.
        f.makeReview();
        f.addFinished();
        QCOMPARE(f.requests->count(), 0);
    }
}

void TstUiDownloadsTrackers::directlyConnectedLoadManager()
{
    AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager manager;
    AppAbstractUiFrontendAsyncLoadManager& loader = manager;
    SignalsRecorder recorder(&manager);
    QVERIFY(loader.ready());
    QVERIFY(!loader.loading());
    QVERIFY(loader.status().isEmpty() && loader.error().isEmpty() && loader.remoteName().isEmpty());
    QVERIFY(!loader.canUserRetryLoad() && !loader.canUserCancelLoad());
    // Called by name, which returns false if the method is not a slot or otherwise invokable, so
    // this also checks that each can be reached through the meta-object.
    QVERIFY(QMetaObject::invokeMethod(&manager, "retryLoad"));
    QVERIFY(QMetaObject::invokeMethod(&manager, "cancelLoad"));
    QVERIFY(QMetaObject::invokeMethod(&manager, "authorize", Q_ARG(QString, QStringLiteral("secret")),
                                      Q_ARG(bool, true)));
    // None of the three calls may emit a signal, as this frontend is ready from the start.
    QVERIFY(recorder.names.isEmpty());
    // Reads by property name: without such a property the result would be an invalid QVariant,
    // which converts to false.
    QVERIFY(manager.property("ready").toBool());
}

QTEST_MAIN(TstUiDownloadsTrackers)
#include "tst_uidownloadstrackers.moc"
