/*
 * Checks services that derive per-download facts from shared records: which parent a child counts
 * under, user-start marks, expired-link marks, priorities, last errors and a uuid index. A test
 * writes to a records keeper or a run-time keeper, or emits the tracker's failure signal itself,
 * and then asks the service what it made of that. Some services are built before the keeper is
 * filled and some after, so both the reading of existing records and the following of later
 * changes are covered. Several tests ask right after a large reset, when the service may still be
 * reading records on another thread, and expect answers as if that pass were complete.
 */
#include "downloadsstartedbyusermanager.h"
#include "downloadslasterrorskeeper.h"
#include "downloadnetworkpriorityrule.h"
#include "abstractdownloadsprioritiestracker.h"
#include "downloadsuuidsmanager.h"
#include "expireddownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "testparentsumminfosource.h"
#include "treatdownloadwithchildrenassingledownload_helper.h"

#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <QTest>
#include <QThread>

namespace {
using ServiceIds = QList<qint64>;
using ServiceInfo = AbstractDownloadPersistentInfo;

// Builds a parent record with the given children. With single false the children stay listed but
// the flag is missing, which lets a test show that the list alone does not group them.
ServiceInfo singleDownloadParent(ServiceIds children, bool single = true)
{
    ServiceInfo info;
    info.flags = single ? TreatDownloadWithChildrenAsSingleDownload_Helper::SingleDownloadFlag : 0;
    info.rarelySet.edit().childrenDownloadsIds = std::move(children);
    return info;
}

ServiceInfo uuidInfo(const QUuid& uuid)
{
    ServiceInfo info;
    info.uuid = uuid;
    return info;
}

// Reads the live state, changes one field and writes the whole state back, so the other live
// fields of the download keep their values.
void setServiceRunning(AbstractDownloadsRunTimeInfosKeeper& keeper, qint64 id, bool running)
{
    AbstractDownloadLiveState live = keeper.info(id).live;
    live.running = running;
    keeper.setLiveState(id, live);
}

// A partly done web download that may get a new link.
ServiceInfo expirableDownload(qint64 done)
{
    ServiceInfo info;
    info.createdBy = 1;
    info.moduleUid = "downloadsweb";
    info.flags = ServiceInfo::FlagAllowChangeSourceUrl;
    AbstractDownloadFileInfo file;
    file.size = 100000000;
    // One section covers the whole file and holds the done count, so raising done in this one
    // section is enough to stand for progress.
    file.sections.append({0, file.size, done});
    info.files.append(file);
    info.lastError = AbstractError(403, "HttpError", "wwwdownload.cpp,1");
    return info;
}
} // namespace

// Each slot builds its own keepers and services, so the slots share no state and download ids can
// be reused between them.
class TestPerDownloadServices : public QObject
{
    Q_OBJECT
private slots:
    void parentsTreatedAsSingleDownloads()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        infos->add(1, singleDownloadParent({5, 6}));
        // Download 2 lists a child but lacks the flag, so looking up 8 must give -1 just like an
        // id nobody lists.
        infos->add(2, singleDownloadParent({8}, false));
        TreatDownloadWithChildrenAsSingleDownload_Helper helper(infos);
        QCOMPARE(helper.value(5), 1);
        QCOMPARE(helper.value(6), 1);
        QCOMPARE(helper.value(1), -1);
        QCOMPARE(helper.value(8), -1);
        QCOMPARE(helper.childrenIds(1), (ServiceIds{5, 6}));

        // The new list replaces the old one whole: 5 loses its parent, 7 gains one and 6 stays. A
        // service that merely added the new children would still answer 1 for 5.
        infos->update(1, singleDownloadParent({7, 6}));
        QCOMPARE(helper.value(5), -1);
        QCOMPARE(helper.value(7), 1);
        QCOMPARE(helper.childrenIds(1), (ServiceIds{7, 6})); // the new order

        // A parent naming itself never becomes its own child.
        infos->add(3, singleDownloadParent({3, 9}));
        QCOMPARE(helper.value(3), -1);
        QCOMPARE(helper.childrenIds(3), ServiceIds{9});

        // A child listed by two parents belongs to the last; dropping the
        // first leaves it there.
        infos->add(4, singleDownloadParent({6}));
        QCOMPARE(helper.value(6), 4);
        // Parent 1 loses its flag here while still naming 6. Its cleanup may release 7, which
        // points to 1, but has to skip 6, which points to 4 by now.
        infos->update(1, singleDownloadParent({7, 6}, false));
        QCOMPARE(helper.value(7), -1);
        QCOMPARE(helper.value(6), 4);
        QVERIFY(helper.childrenIds(1).isEmpty());

        // With 4 gone, 6 has no parent left: 1 still lists it but is no longer flagged, so there
        // is nothing to fall back to.
        infos->remove({4});
        QCOMPARE(helper.value(6), -1);
        AbstractDownloadsInfosKeeper::InfosHash fresh;
        // The fresh set holds just record 2, now flagged, so 8 gets a parent for the first time.
        // Child 9 came from record 3, which is not in the set, and must be forgotten.
        fresh.insert(2, QSharedPointer<ServiceInfo>::create(singleDownloadParent({8})));
        infos->reset(fresh);
        QCOMPARE(helper.value(8), 2);
        QCOMPARE(helper.value(9), -1);
    }

    // A reset walks the records beside its caller: what is asked at once
    // after it, and the changes after it, are those of the whole walk.
    void singleDownloadsResetBesideItsReaders()
    {
        // Large enough that the walk is likely still going when the first question arrives; with a
        // handful of records the waiting would hardly be tried.
        constexpr qint64 Count = 60000;
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        AbstractDownloadsInfosKeeper::InfosHash all;
        for (qint64 id = 1; id <= Count; ++id) {
            // Every thousandth id is a parent of the two ids before it: 1000 has 999 and 998, and
            // 60000 has 59999 and 59998. The other records are plain.
            const ServiceInfo info = id % 1000 == 0 ? singleDownloadParent({id - 1, id - 2}) : ServiceInfo();
            all.insert(id, QSharedPointer<ServiceInfo>::create(info));
        }
        TreatDownloadWithChildrenAsSingleDownload_Helper helper(infos);
        // The first round resets an empty helper, the second one that is already filled and was
        // changed by the update and removal of the round before.
        for (int round = 0; round < 2; ++round) {
            infos->reset(all);
            QCOMPARE(helper.value(Count - 1), Count);
            QCOMPARE(helper.childrenIds(1000), (ServiceIds{999, 998}));
            QCOMPARE(helper.value(Count + 1), -1);
            // Moves parent 2000 from 1999 and 1998 to child 1 right after the reset. If the walk's
            // result were put in place after this change, 1999 would point to 2000 again.
            infos->update(2000, singleDownloadParent({1}));
            QCOMPARE(helper.value(1999), -1);
            QCOMPARE(helper.value(1), 2000);
            infos->remove({3000});
            QCOMPARE(helper.value(2999), -1);
            QCOMPARE(helper.value(3999), 4000);
        }
    }

    void userStartedRunsAreMarked()
    {
        auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        DownloadsStartedByUserManager manager(runTime);
        // The mark is the bit 0x800 in the run-time flags, read from the keeper and not from the
        // manager, so the test sees what other readers of the keeper see.
        auto marked = [&](qint64 id) { return bool(runTime->info(id).flags & 0x800); };
        struct Step
        {
            const char* what;
            std::function<void()> act;
            int stage;
            bool mark;
        };
        // The steps act on download 1 in order, and each starts from the stage the one before
        // left. Stage -1 means no user start is remembered, 0 that one waits for its run, 1 that
        // it runs and 2 that this run has ended. The mark outlives the stop, and the next run that
        // nobody asked for clears it.
        const QList<Step> steps{
            {"user start of a waiting download", [&] { manager.onUserWantsToStartDownload(1); }, 0, true},
            {"it runs", [&] { setServiceRunning(*runTime, 1, true); }, 1, true},
            {"it stops", [&] { setServiceRunning(*runTime, 1, false); }, 2, true},
            {"it runs by itself", [&] { setServiceRunning(*runTime, 1, true); }, -1, false},
            {"user start of a running one", [&] { manager.onUserWantsToStartDownload(1); }, 1, true},
            {"a second user start", [&] { manager.onUserWantsToStartDownload(1); }, 1, true},
            {"user stop", [&] { manager.onUserWantsToStopDownload(1); }, -1, false},
            {"user stop of one never started", [&] { manager.onUserWantsToStopDownload(1); }, -1, false},
        };
        for (const Step& step : steps) {
            step.act();
            QVERIFY2(manager.stage(1) == step.stage, step.what);
            QVERIFY2(marked(1) == step.mark, step.what);
        }

        manager.onUserWantsToStartDownload(2);
        // The spy is made after the user start, so the change that start causes is not counted.
        // What is left to see is that dropping the stage of a removed download writes nothing back
        // to the keeper.
        QSignalSpy changed(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        runTime->forceRemove({2});
        QCOMPARE(manager.stage(2), -1);
        QVERIFY(changed.isEmpty());

        // From another thread the call is re-posted to the manager's thread.
        QThread* other = QThread::create([&] { manager.onUserWantsToStartDownload(3); });
        other->start();
        other->wait();
        delete other;
        // Waiting for the other thread blocks this one without running its event loop, so the
        // re-posted call cannot have been handled yet. The polling check on the next line runs the
        // loop and lets it through.
        QVERIFY(!marked(3));
        QTRY_VERIFY(marked(3));
        QCOMPARE(manager.stage(3), 0);
    }

    void expiredLinksMarkedSoonAfterStart()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
            infos, runTime, QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
        ExpiredDownloadsManager manager(tracker, infos, runTime);
        // Far ahead until the test sets it: reports the tracker makes by itself mark nothing.
        QDateTime now = QDateTime::currentDateTime().addDays(1);
        // The clock reads the local variable by reference, so each later assignment to now moves
        // the manager's time without any sleeping.
        manager.setClock([&now] { return now; });
        const qint64 fiveMb = 5000000;

        // The position in this list decides the id: entry 0 becomes download 1. Each entry from
        // the third on breaks a single condition for the mark, so a wrongly marked id points at
        // the check that failed.
        QList<ServiceInfo> kinds;
        kinds << expirableDownload(fiveMb);             // 1: marked at 30 s
        kinds << expirableDownload(fiveMb);             // 2: failed at 150 s
        kinds << expirableDownload(0);                  // 3: nothing downloaded
        kinds << expirableDownload(fiveMb);             // 4: another category
        kinds.last().lastError.edit().category = "QtNetworkError";
        kinds << expirableDownload(fiveMb);             // 5: another module
        kinds.last().moduleUid = "downloadslocal";
        kinds << expirableDownload(fiveMb);             // 6: no changeable link
        kinds.last().flags = 0;
        kinds << expirableDownload(fiveMb);             // 7: finished
        kinds.last().flags |= ServiceInfo::FlagFinished;
        kinds << expirableDownload(fiveMb);             // 8: hidden
        kinds.last().createdBy = 2;
        for (int i = 0; i < kinds.size(); ++i) {
            infos->add(i + 1, kinds[i]);
            setServiceRunning(*runTime, i + 1, true);
        }
        // Polled, since the tracker may note the start of a run only once events are handled. The
        // later times are counted from this start, so it has to be valid first.
        QTRY_VERIFY(tracker->runningSince(1).isValid());
        const QDateTime started = tracker->runningSince(1);
        QVERIFY(started.isValid());
        auto isMarked = [&](qint64 id) { return bool(runTime->info(id).flags & 0x1000); };

        now = started.addSecs(30);
        emit tracker->downloadsFailed({1, 3, 4, 5, 6, 7, 8});
        // Counted from the start of download 2 itself, which may differ a little from that of
        // download 1. At 150 seconds the failure comes too late to count, while 30 and, further
        // down, 60 seconds still do.
        now = tracker->runningSince(2).addSecs(150);
        emit tracker->downloadsFailed({2});
        QVERIFY(isMarked(1));
        for (qint64 id = 2; id <= 8; ++id)
            QVERIFY2(!isMarked(id), qPrintable(QString::number(id)));

        // A second failure keeps the first mark; record changes without
        // progress keep it; the first progress clears it once.
        now = started.addSecs(60);
        ServiceInfo more = kinds[0];
        // A single byte more, 5000001 against 5000000, already counts as progress and shows that
        // the link works.
        more.files[0].sections[0].done = fiveMb + 1;
        infos->update(1, kinds[0]);
        emit tracker->downloadsFailed({1});
        QVERIFY(manager.isMarked(1) && isMarked(1));
        QSignalSpy runTimeChanges(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        infos->update(1, more);
        QVERIFY(!isMarked(1) && !manager.isMarked(1));
        // Remembers how many run-time changes the clearing caused. The title change that follows
        // has no mark left to clear, so the number must stay the same.
        const int afterClear = int(runTimeChanges.size());
        more.title = "other";
        infos->update(1, more);
        QCOMPARE(runTimeChanges.size(), afterClear);

        // Clearing is not final: with the clock still at 60 seconds after the start, another
        // failure marks the download again. Removing the record then has to drop the manager's own
        // mark too.
        emit tracker->downloadsFailed({1});
        QVERIFY(isMarked(1));
        infos->remove({1});
        QVERIFY(!manager.isMarked(1));
    }

    // The services that follow the keeper read each record of a reset, those
    // made over a filled keeper as well as those there before it.
    void resetsReachEveryRecord()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
            infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
            QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
        auto rule = QSharedPointer<DownloadNetworkPriorityRule>::create();
        // Built over an empty keeper, so it learns of the records through the reset alone. Its
        // counterpart further down is built over the filled keeper and has to read them itself.
        AbstractDownloadsPrioritiesTracker before(infos, rule);
        QSignalSpy reprioritized(&before, &AbstractDownloadsPrioritiesTracker::changed);

        AbstractDownloadsInfosKeeper::InfosHash records;
        for (qint64 id = 1; id <= 40; ++id) {
            ServiceInfo info = expirableDownload(id);
            // Priorities run through 0, 1 and 2, and odd ids carry no error, so an answer taken
            // from a neighbouring record would often differ from the expected one.
            info.priority = int(id % 3);
            if (id % 2)
                info.lastError = AbstractError();
            records.insert(id, QSharedPointer<ServiceInfo>::create(info));
        }
        infos->reset(records);
        DownloadsLastErrorsKeeper errors(tracker, infos);
        AbstractDownloadsPrioritiesTracker after(infos, rule);

        // The reset is told as one signal that lists all 40 ids, not as one signal per record. The
        // ids are sorted before the comparison, as their order is not part of what is checked.
        QCOMPARE(reprioritized.size(), 1);
        ServiceIds told = reprioritized.at(0).at(0).value<ServiceIds>();
        std::sort(told.begin(), told.end());
        ServiceIds all(40);
        std::iota(all.begin(), all.end(), 1);
        QCOMPARE(told, all);
        for (qint64 id = 1; id <= 40; ++id) {
            QCOMPARE(errors.lastError(id).code, id % 2 ? 0 : 403);
            // The expected value comes from the rule applied to the record, so the test holds
            // whatever numbers the rule gives, as long as both trackers agree with it.
            const int expected = rule->priority(*records.value(id));
            QCOMPARE(before.priority(id), expected);
            QCOMPARE(after.priority(id), expected);
        }
    }

    // The last errors of a reset are read on another thread: a query and a
    // failure at once see the whole pass; destroyed while it runs.
    void lastErrorsOfAResetAreReadBesideAndWaitedFor()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        // The tracker gets empty keepers of its own, so it has no part in the resets of infos;
        // here it just carries the failure signal.
        auto tracker = QSharedPointer<AbstractDownloadsTracker>::create(
            QSharedPointer<AbstractDownloadsInfosKeeper>::create(),
            QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
            QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn());
        constexpr qint64 count = 20000;
        // Builds new record objects on each call, so the 404 written into one reset's records
        // cannot travel into the next reset.
        const auto records = [] {
            AbstractDownloadsInfosKeeper::InfosHash all;
            for (qint64 id = 1; id <= count; ++id) {
                ServiceInfo info = expirableDownload(id);
                if (id % 2)
                    info.lastError = AbstractError();
                all.insert(id, QSharedPointer<ServiceInfo>::create(info));
            }
            return all;
        };
        auto errors = std::make_unique<DownloadsLastErrorsKeeper>(tracker, infos);
        infos->reset(records());
        // The last id, 20000, is even and keeps its 403; 19999 is odd and has no error, which
        // reads as code 0.
        QCOMPARE(errors->lastError(count).code, 403);
        QCOMPARE(errors->lastError(count - 1).code, 0);

        infos->reset(records());
        ServiceInfo failed = expirableDownload(count - 1);
        failed.lastError = AbstractError(404, "HttpError", "wwwdownload.cpp,2");
        // The record is written before the signal, which carries nothing but ids. The reset gave
        // 19999 no error, so a pass that finished late and overwrote the failure would show 0 here
        // and not 404.
        infos->update(count - 1, failed);
        emit tracker->downloadsFailed({count - 1});
        QCOMPARE(errors->lastError(count - 1).code, 404);
        for (qint64 id = 2; id <= count; id += 2)
            QCOMPARE(errors->lastError(id).code, 403);

        // Nothing is asked in between, so the keeper may be destroyed while its pass is still
        // reading. The test passes if the destructor returns without a crash or a hang.
        infos->reset(records());
        errors.reset();
    }

    void uuidIndexOfAResetIsMadeBesideAndWaitedFor()
    {
        // A reset's index is made on another thread: every lookup and change
        // after it sees the whole index, of the records as they were at it.
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        AbstractDownloadsInfosKeeper::InfosHash records;
        QHash<qint64, QUuid> uuids;
        for (qint64 id = 1; id <= 20000; ++id) {
            uuids.insert(id, QUuid::createUuid());
            records.insert(id, QSharedPointer<ServiceInfo>::create(uuidInfo(uuids.value(id))));
        }
        auto index = std::make_unique<DownloadsUuidsManager>(infos);
        // One reset per case, since the first call that waits also ends the pass; a second case
        // after the same reset would meet a finished index.
        for (int round = 0; round < 3; ++round) {
            infos->reset(records);
            switch (round) {
            case 0: // a lookup at once, here and from another thread
            {
                qint64 seen = 0;
                std::unique_ptr<QThread> reader(QThread::create([&] { seen = index->idByUuid(uuids.value(19999)); }));
                reader->start();
                QCOMPARE(index->uuidById(20000), uuids.value(20000));
                // The time limit turns a deadlock between the two waiting lookups into a failed
                // check. Once the thread has ended, seen can be read without a lock.
                QVERIFY(reader->wait(10000));
                QCOMPARE(seen, 19999);
                break;
            }
            case 1: // an addition and a removal at once are not lost under the reset's index
            {
                const QUuid added = QUuid::createUuid();
                infos->add(20001, uuidInfo(added));
                infos->remove({7});
                QCOMPARE(index->idByUuid(added), 20001);
                QVERIFY(!index->hasUuid(uuids.value(7)));
                QCOMPARE(index->idByUuid(uuids.value(8)), 8);
                break;
            }
            case 2: // a change written at once waits for the pass, which indexes the uuid of before
            {
                infos->update(5, uuidInfo(QUuid::createUuid()));
                QCOMPARE(index->idByUuid(uuids.value(5)), 5);
                QCOMPARE(index->uuidById(5), uuids.value(5));
                break;
            }
            }
        }
        // Gone while a reset's pass runs.
        infos->reset(records);
        index.reset();
    }

    void uuidIndexBothWays()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), shared = QUuid::createUuid();
        {
            DownloadsUuidsManager empty(infos);
            QCOMPARE(empty.idByUuid(a), -1);
            QVERIFY(empty.uuidById(1).isNull() && !empty.hasUuid(a));
        }
        AbstractDownloadsInfosKeeper::InfosHash records;
        records.insert(1, QSharedPointer<ServiceInfo>::create(uuidInfo(a)));
        records.insert(2, QSharedPointer<ServiceInfo>::create(uuidInfo(b)));
        infos->reset(records);
        // Built after the reset, so the constructor has to index the records already there.
        DownloadsUuidsManager index(infos);
        QCOMPARE(index.idByUuid(a), 1);
        QCOMPARE(index.uuidById(2), b);

        infos->add(3, uuidInfo(shared));
        infos->add(4, uuidInfo(shared));
        QCOMPARE(index.idByUuid(shared), 4); // the last indexed
        infos->update(2, uuidInfo(QUuid::createUuid()));
        QCOMPARE(index.uuidById(2), b); // changes are not followed until a reset

        // Removing one of two downloads with a uuid leaves it found, for the other.
        infos->remove({4});
        QCOMPARE(index.idByUuid(shared), 3);
        QVERIFY(index.uuidById(4).isNull());
        // Removing 4 a second time finds nothing under that id and must not take the shared uuid
        // away from 3.
        infos->remove({4});
        QCOMPARE(index.idByUuid(shared), 3);
        infos->remove({3, 1});
        QVERIFY(!index.hasUuid(shared) && !index.hasUuid(a));
        QCOMPARE(index.idByUuid(b), 2);

        // Of three, an earlier one goes first and then the named one: the
        // lookup names the last indexed of those left. A download added again
        // under another uuid leaves the first.
        for (qint64 id : {5, 6, 7})
            infos->add(id, uuidInfo(shared));
        // With 5, 6 and 7 under one uuid, 7 is the one named. Removing 5 leaves that answer alone;
        // removing 7 then has to find 6, not the already removed 5.
        infos->remove({5});
        QCOMPARE(index.idByUuid(shared), 7);
        infos->remove({7});
        QCOMPARE(index.idByUuid(shared), 6);
        // Adding 6 again moves it from the shared uuid to a, which is free since download 1 was
        // removed. As 6 was the last under the shared uuid, that entry has to go with it.
        infos->add(6, uuidInfo(a));
        QVERIFY(!index.hasUuid(shared));
        QCOMPARE(index.idByUuid(a), 6);
        infos->remove({6});

        // The set still points to the record object of download 2 that the earlier update wrote
        // into. That is why b is no longer found after this reset, although the set was first
        // filled with it.
        infos->reset(records);
        QCOMPARE(index.idByUuid(a), 1);
        QCOMPARE(index.idByUuid(index.uuidById(2)), 2); // the reset takes the changed uuid
        QVERIFY(!index.hasUuid(shared) && !index.hasUuid(b));
        // Queries from other threads.
        qint64 seen = 0;
        QThread* reader = QThread::create([&] { seen = index.idByUuid(a); });
        reader->start();
        reader->wait();
        delete reader;
        QCOMPARE(seen, 1);
    }
};

// Gives the tests an event loop without a GUI, which the polling checks and the calls posted
// between threads need. The include after it brings in the moc output, required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPerDownloadServices)
#include "tst_perdownloadservices.moc"
