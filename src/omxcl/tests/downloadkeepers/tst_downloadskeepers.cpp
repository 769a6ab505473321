/*
 * Checks two keepers of download records, one for persistent and one for run-time data, by the
 * signals they emit and the records they hold. The table-driven tests set up a keeper, attach a
 * SignalLog, run a script of calls and compare the logged lines with the expected ones; attaching
 * the log last keeps the setup out of them. Other tests look at what the log cannot show: the
 * order in which ids come back, who holds the lock, and whether a copy or reference sees later
 * changes. One test plays random steps on a run-time keeper and on a plain map and compares the
 * two as it goes.
 */
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "signallog.h"
#include "testlogcapture.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <limits>

using Keeper = AbstractDownloadsInfosKeeper;
using RtKeeper = AbstractDownloadsRunTimeInfosKeeper;
using Info = AbstractDownloadPersistentInfo;
using RtInfo = AbstractDownloadRunTimeInfo;

namespace {

// Two calls with the same arguments give equal records, so a case that changes one field knows
// that nothing else differs from what the keeper already holds. The cases count on the path
// "a.bin" and on createdBy being 1.
Info record(qint64 parent = -1, QList<qint64> children = {}, int createdBy = 1)
{
    Info r;
    r.parentDownloadId = parent;
    r.rarelySet.edit().childrenDownloadsIds = children;
    r.createdBy = createdBy;
    r.destination = {DdtFolder, "/dl", {}};
    AbstractDownloadFileInfo f;
    f.path = "a.bin";
    f.size = 10;
    r.files = {f};
    return r;
}

// Sorting is switched off so that the log shows the ids as the keeper emitted them: added(5,4)
// would then fail against an expected added(4,5).
void watchAll(SignalLog& log, Keeper& k)
{
    log.sortLists = false;
    log.watch(&k, &Keeper::reseted, "reseted");
    log.watch(&k, &Keeper::added, "added");
    log.watch(&k, &Keeper::changed, "changed");
    log.watch(&k, &Keeper::filesPathsOnDiskChanged, "filesPaths");
    log.watch(&k, &Keeper::removed, "removed");
}

QString joined(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts.append(QString::number(id));
    return parts.join(",");
}

// Lines have the same form as those of the other overload, so expected lists are written alike for
// both keepers. changed is connected by hand because watch() would print the arguments after the
// ids as well.
void watchAll(SignalLog& log, RtKeeper& k)
{
    log.sortLists = false;
    log.watch(&k, &RtKeeper::reseted, "reseted");
    log.watch(&k, &RtKeeper::added, "added");
    // The ids alone: what moved is the business of changesSayWhatMoved.
    QObject::connect(&k, &RtKeeper::changed, &log,
                     [&log](const QList<qint64>& ids) { log.lines.append("changed(" + joined(ids) + ")"); },
                     Qt::DirectConnection);
    log.watch(&k, &RtKeeper::removed, "removed");
}

// One row of keeperAnnouncements: the script runs on a prepared keeper, and expected holds the log
// lines in emission order, an empty list meaning that no signal may come.
struct KeeperCase
{
    const char* name;
    std::function<void(Keeper&)> script;
    QStringList expected;
};

// The keeper of each case starts with records 1, 2 and 3.
const QList<KeeperCase>& keeperCases()
{
    // Built once and shared by the data function and the test, so an index stored in a row still
    // points at the same case when the test fetches it.
    static const QList<KeeperCase> cases = {
        {"add of a present id replaces and reports added", [](Keeper& k) { k.add(2, record()); }, {"added(2)"}},
        {"remove of nothing is silent", [](Keeper& k) { k.remove({}); }, {}},
        {"remove reports absent ids too", [](Keeper& k) { k.remove({2, 99}); }, {"removed(2,99)"}},
        {"update of an absent id is silent", [](Keeper& k) { k.update(99, record()); }, {}},
        {"updateFields of an absent id is silent",
         [](Keeper& k) {
             // The title is set so that the silence comes from the absent id and not from a value
             // that would not have changed anyway.
             Info r = record();
             r.title = "x";
             k.updateFields(99, r, Info::Title, BfumSet);
         },
         {}},
        {"update with the same paths", [](Keeper& k) { k.update(2, record(-1, {}, 0)); }, {"changed(2)"}},
        {"update with a renamed file also reports paths",
         [](Keeper& k) {
             // Only the path differs from record 2, which is enough for both signals; the row
             // before changes createdBy instead and gets changed alone.
             Info r = record();
             r.files[0].path = "b.bin";
             k.update(2, r);
         },
         {"changed(2)", "filesPaths(2)"}},
        {"updateFields never reports paths",
         [](Keeper& k) {
             // Title and path both differ from record 2 and both are in the mask, yet the one line
             // expected is changed(2). A caller that renames files this way has to announce the
             // paths itself.
             Info r = record();
             r.title = "t";
             r.files[0].path = "b.bin";
             k.updateFields(2, r, Info::Title | Info::FilesPaths, BfumSet);
         },
         {"changed(2)"}},
        {"updateFields without a change is silent",
         [](Keeper& k) { k.updateFields(2, record(), Info::Title, BfumSet); },
         {}},
        {"resume without suspension does nothing", [](Keeper& k) { k.resumeNotifications(); }, {}},
        {"nested suspension: one sorted list per signal at the outermost resume",
         [](Keeper& k) {
             // The lists fill up as follows. The first add makes 4 and 5 pending as added. The
             // outside notice gives 3, 5, 1, 3: changed keeps 1 and 3, since 5 is already added
             // and the repeat counts once, while the paths list keeps 1, 3 and 5. The update of 4
             // then adds 4 to the paths only. The removals give 3, 4 and 9, and they cancel
             // nothing: 4 is still announced as added and 3 as changed.
             k.suspendNotifications();
             k.add({5, 4}, {record(), record()});
             k.suspendNotifications();
             k.notifyChangedOutside({3, 5, 1, 3}, true);
             Info renamed = record();
             renamed.files[0].path = "c.bin";
             k.update(4, renamed);
             k.add(4, record());
             k.remove({9, 3});
             k.resumeNotifications(); // inner: nothing yet
             k.remove({4});
             k.resumeNotifications();
             k.resumeNotifications(); // one too many: nothing
         },
         // Changes of ids added in the batch are dropped; removals are not.
         {"added(4,5)", "changed(1,3)", "filesPaths(1,3,4,5)", "removed(3,4,9)"}},
        {"a long list while suspended merges into the pending ones, added ids not also changed",
         [](Keeper& k) {
             // The second notice has 21 ids in mixed order, with 3 in it twice, and overlaps what
             // is pending. Ids 2 and 20 were added in this batch and so are left out of changed; 2
             // counts as added although it had a record before. 5 and 21 came with the short
             // notice, and 5 must not show up twice.
             k.suspendNotifications();
             k.add({20, 2}, {record(), record()});
             k.notifyChangedOutside({5, 21}, false);
             k.notifyChangedOutside({19, 3, 17, 2, 1, 18, 16, 15, 20, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}, false);
             k.resumeNotifications();
         },
         {"added(2,20)", "changed(1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,21)"}},
        {"reset while suspended is announced at once and keeps the pending lists",
         [](Keeper& k) {
             // Id 7 is announced as added after the reset has already dropped its record, so a
             // receiver of added must cope with an id that has no record any more.
             k.suspendNotifications();
             k.add(7, record());
             k.reset({});
             k.resumeNotifications();
         },
         {"reseted()", "added(7)"}},
    };
    return cases;
}

} // namespace

class TestDownloadsKeepers : public QObject
{
    Q_OBJECT

private slots:
    void keeperAnnouncements_data()
    {
        // A row carries the index alone; the script and the expected lines are looked up in
        // keeperCases() by the test.
        QTest::addColumn<int>("index");
        for (int i = 0; i < keeperCases().size(); ++i)
            QTest::newRow(keeperCases()[i].name) << i;
    }

    void keeperAnnouncements()
    {
        QFETCH(int, index);
        const KeeperCase& c = keeperCases()[index];
        Keeper keeper;
        // These adds come before watchAll(), otherwise each case would have to expect them in its
        // log.
        keeper.add({1, 2, 3}, {record(), record(), record()});
        SignalLog log;
        watchAll(log, keeper);
        c.script(keeper);
        QCOMPARE(log.lines, c.expected);
    }

    // Receivers may call back into the keeper: signals come after the lock is released.
    void changesUnderTheWriteLockAnnouncedAfterwards()
    {
        Keeper keeper;
        keeper.add(1, record());
        QString seenTitle;
        // This slot reads a record and then takes the write lock, all inside the emit. If the
        // emitter still held the lock, the test would hang here instead of failing a comparison.
        connect(&keeper, &Keeper::changed, this, [&](const QList<qint64>& ids) {
            seenTitle = keeper.info(ids.value(0)).title;
            auto ref = keeper.infoRef(ids.value(0), false);
            auto lock = ref.writeLocker();
            // Writing through a reference emits nothing, so this does not call the slot again. The
            // new priority is seen further down through the older reference.
            ref.rwInfo()->priority = 3;
        });
        connect(&keeper, &Keeper::filesPathsOnDiskChanged, this, [&](const QList<qint64>&) {
            // The second signal calls back too, so both emits of one notice have to come without
            // the lock. Record 1 has no children, hence the empty list.
            QCOMPARE(keeper.childrenIds(1, true, false), QList<qint64>{});
        });

        // With true as second argument the reference is for reading only: rwInfo() gives null and
        // writeLocker() gives no lock, as checked below. It is taken before the changes to show
        // that it follows them.
        const Keeper::InfoRef before = keeper.infoRef(1, true);
        {
            // The block ends the write lock before the notice is sent; with the lock still held,
            // the slots above could not get it.
            auto lock = keeper.writeLock();
            auto ref = keeper.rwInfoRefNoLock(1);
            ref.rwInfo()->title = "renamed";
        }
        // The title was written straight into the record, which no signal reports, so the writer
        // has to announce it. Passing true announces the file paths as well, which runs the second
        // slot.
        keeper.notifyChangedOutside({1}, true);
        QCOMPARE(seenTitle, QStringLiteral("renamed"));
        QCOMPARE(before.info()->priority, 3); // references see in-place changes
        QCOMPARE(before.rwInfo(), nullptr);
        QVERIFY(!before.writeLocker());

        // Adding a present id puts a new record in place of the old one and does not write into
        // it, so the earlier reference keeps the title "renamed" while the keeper holds a record
        // without it. The removal then takes only the newer record away.
        keeper.add(1, record());
        keeper.remove({1});
        QCOMPARE(before.info()->title, QStringLiteral("renamed")); // the replaced record lives on
    }

    void referenceOfAnAbsentIdStillLocks()
    {
        // On the heap, so that the keeper can be destroyed while the reference to it is still in
        // use.
        auto keeper = std::make_unique<Keeper>();
        // A writable reference is asked for and there is no record 42: the record part is null,
        // but the lock part is filled in and works by itself.
        const Keeper::InfoRef ref = keeper->infoRef(42, false);
        QVERIFY(ref.isNull());
        QCOMPARE(ref.rwInfo(), nullptr);
        keeper.reset(); // the lock outlives the keeper
        auto lock = ref.writeLocker();
        QVERIFY(lock);
        // A read lock is refused only while a writer holds the lock, so this shows that
        // writeLocker() really locked the object behind lockPtr.
        QVERIFY(!ref.lockPtr->tryLockForRead());
    }

    void childrenIds_data()
    {
        // The rows rely on the records made in childrenIds(): 1 has children 2 and 3, 2 has 4 and
        // 6, 3 has 5, and 6 has 7. Records 10, 11 and 12 form a ring, and 20 is its own parent and
        // child.
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<bool>("createdByFilter");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<bool>("reportsCycle");
        QTest::newRow("direct only") << qint64(1) << false << false << QList<qint64>{2, 3} << false;
        // The direct children 2 and 3 come first, then everything below 2, which is 4, 6 and 7,
        // and then 5 from below 3. Going level by level would give 5 before 7, so this row fixes
        // the order.
        QTest::newRow("children first, then each child's descendants")
            << qint64(1) << true << false << QList<qint64>{2, 3, 4, 6, 7, 5} << false;
        // Download 6 is the one record with createdBy 0. It is dropped and 7 goes with it,
        // although 7 itself would pass the filter.
        QTest::newRow("filter drops others' downloads and their subtrees")
            << qint64(1) << true << true << QList<qint64>{2, 3, 4, 5} << false;
        QTest::newRow("absent id") << qint64(99) << true << false << QList<qint64>{} << false;
        // From 10 the walk lists 11 and 12; the child of 12 is 10 again, which is left out and
        // reported. The start is thus not listed among its own descendants.
        QTest::newRow("cycle is not followed") << qint64(10) << true << false << QList<qint64>{11, 12} << true;
        QTest::newRow("cycle entered midway") << qint64(11) << true << false << QList<qint64>{12, 10} << true;
        // Without recursion the stored list comes back as it is, with 20 in it and no report. The
        // recursive row below leaves 20 out and reports the cycle.
        QTest::newRow("self-parent, direct list unchanged")
            << qint64(20) << false << false << QList<qint64>{20} << false;
        QTest::newRow("self-parent, recursive") << qint64(20) << true << false << QList<qint64>{} << true;
    }

    void childrenIds()
    {
        QFETCH(qint64, id);
        QFETCH(bool, recursive);
        QFETCH(bool, createdByFilter);
        QFETCH(QList<qint64>, expected);
        QFETCH(bool, reportsCycle);
        // Created before the keeper is used, so that a message logged during childrenIds() is
        // caught.
        TestLogCapture log;
        Keeper keeper;
        keeper.add({1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 20},
                   {record(-1, {2, 3}), record(1, {4, 6}), record(1, {5}), record(2), record(3), record(2, {7}, 0),
                    record(6), record(12, {11}), record(10, {12}), record(11, {10}), record(20, {20})});
        QCOMPARE(keeper.childrenIds(id, recursive, createdByFilter), expected);
        // Compared in both directions: a row without a cycle fails too if the message turns up.
        QCOMPARE(log.text().contains("form a cycle"), reportsCycle);
    }

    // Dense runs, runs with gaps, far apart and negative ids: the same ids as
    // ids(), in rising order.
    void idsInOrderOfAnySpread()
    {
        // Gives count ids, the last one being from + (count - 1) * step. The run that starts at
        // max - 999 with 1000 ids therefore ends exactly at the largest qint64 and does not
        // overflow.
        const auto run = [](qint64 from, qint64 count, qint64 step) {
            QList<qint64> ids;
            for (qint64 i = 0; i < count; ++i)
                ids.append(from + i * step);
            return ids;
        };
        // No list holds an id twice, which the size check at the end relies on. The last one joins
        // 1, 6, 11 and so on with 3, 8, 13 and so on, so its gaps are 2 and 3 in turn. In the list
        // with both qint64 limits the distance from lowest to highest does not fit a qint64, so an
        // order worked out from plain differences would go wrong there.
        const QList<QList<qint64>> cases{
            {},
            {7},
            run(1, 5000, 1),
            run(1, 5000, 3),
            run(-2500, 5000, 1),
            run(1, 500, 1) + QList<qint64>{1'000'000'000'000},
            run(std::numeric_limits<qint64>::max() - 999, 1000, 1),
            {std::numeric_limits<qint64>::min(), -1, 0, 1, std::numeric_limits<qint64>::max()},
            run(1, 2000, 5) + run(3, 2000, 5),
        };
        // A fixed seed, so that a failing order comes back on the next run.
        QRandomGenerator rng(81);
        for (QList<qint64> ids : cases) {
            // Shuffled so that the rising order cannot come from the order of insertion.
            std::shuffle(ids.begin(), ids.end(), rng);
            AbstractDownloadsInfosKeeper keeper;
            // Default records are enough here, one for each id, because only the ids are looked
            // at.
            keeper.add(ids, QList<AbstractDownloadPersistentInfo>(ids.size()));
            QList<qint64> expected = keeper.ids();
            std::sort(expected.begin(), expected.end());
            QCOMPARE(keeper.idsInOrder(), expected);
            // Guards against ids() and idsInOrder() both losing the same id, which the comparison
            // above would not notice.
            QCOMPARE(expected.size(), ids.size());
        }
    }

    void sortIdsPutsDescendantsFirst()
    {
        Keeper keeper;
        // A chain 1 > 2 > 3 > 4, an unrelated nested parent 8 under 7, leaves,
        // a record-less id, and parents whose parent links form a cycle.
        keeper.add({1, 2, 3, 4, 7, 8, 9, 30, 31},
                   {record(-1, {2}), record(1, {3}), record(2, {4}), record(3), record(-1, {8}), record(7, {9}),
                    record(8), record(31, {4}), record(30, {4})});
        // Ten ids, doubled six times below, make the 640 checked further down. 99 has no record,
        // and 30 and 31 are each other's parent.
        QList<qint64> ids{1, 7, 30, 2, 99, 8, 3, 31, 4, 9};
        for (int i = 0; i < 6; ++i)
            ids += ids; // long enough for the introsort path, not just insertion sort
        // sortIds() takes no lock of its own accord here: the caller holds the read lock around
        // it, as the order depends on the records.
        auto lock = keeper.readLock();
        keeper.sortIds(ids);
        lock.reset();

        // With 64 copies of each id, one id comes before another only if its last copy precedes
        // the first copy of the other; the two helpers are compared in that way.
        auto lastIndex = [&](qint64 id) { return ids.lastIndexOf(id); };
        auto firstIndex = [&](qint64 id) { return ids.indexOf(id); };
        QCOMPARE(ids.size(), 640);
        QCOMPARE(ids.first(), qint64(99));
        QVERIFY(lastIndex(4) < firstIndex(3) && lastIndex(9) < firstIndex(3)); // leaves before parents
        QVERIFY(lastIndex(3) < firstIndex(2));
        QVERIFY(lastIndex(2) < firstIndex(1) && lastIndex(8) < firstIndex(7)); // top level last
        // Neither 30 nor 31 is top level, since each has a parent, so both must come before 1. The
        // sort also has to end although following their parent links never would.
        QVERIFY(lastIndex(30) < firstIndex(1) && lastIndex(31) < firstIndex(1));
    }

    void runTimeFlags_data()
    {
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("bits");
        // Cast to BitFlagsUpdateMode in the test. As the rows show, 0 replaces the word, 1 clears
        // the given bits and 2 sets them.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("result");
        QTest::addColumn<quint64>("after");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        // An absent record counts as word 0, so bit 0x4 is not there to clear. The refusal must
        // not leave a record behind.
        QTest::newRow("strict clear of unset bits refused") << false << quint64(0) << quint64(0x4) << 1 << true << false << quint64(0) << none;
        // Bit 0x4 of 0x6 is already set, so the whole call is refused and the free bit 0x2 is not
        // set either.
        QTest::newRow("strict set of a set bit refused") << true << quint64(0x4) << quint64(0x6) << 2 << true << false << quint64(0x4) << none;
        QTest::newRow("strict replace always refused") << true << quint64(0) << quint64(0x1) << 0 << true << false << quint64(0) << none;
        QTest::newRow("strict set creates a record") << false << quint64(0) << quint64(0x2) << 2 << true << true << quint64(0x2) << QStringList{"added(1)"};
        QTest::newRow("strict clear") << true << quint64(0x6) << quint64(0x2) << 1 << true << true << quint64(0x4) << QStringList{"changed(1)"};
        // Without strict, clearing bits of an absent id makes a record whose word is 0.
        // updateFlags() behaves differently: given no bits for an absent id, it creates nothing.
        QTest::newRow("clear creates a record even with word 0") << false << quint64(0) << quint64(0x2) << 1 << false << true << quint64(0) << QStringList{"added(1)"};
        QTest::newRow("unchanged word is silent") << true << quint64(0x2) << quint64(0x2) << 2 << false << true << quint64(0x2) << none;
        // The word becomes 0x9 and not 0xb, so the old bit 0x2 is gone.
        QTest::newRow("replace") << true << quint64(0x2) << quint64(0x9) << 0 << false << true << quint64(0x9) << QStringList{"changed(1)"};
    }

    void runTimeFlags()
    {
        QFETCH(bool, hasRecord);
        QFETCH(quint64, before);
        QFETCH(quint64, bits);
        QFETCH(int, mode);
        QFETCH(bool, strict);
        QFETCH(bool, result);
        QFETCH(quint64, after);
        QFETCH(QStringList, expected);
        RtKeeper keeper;
        if (hasRecord) {
            RtInfo info;
            info.flags = before;
            keeper.setInfo(1, info);
        }
        SignalLog log;
        watchAll(log, keeper);
        QCOMPARE(keeper.changeFlags(1, bits, BitFlagsUpdateMode(mode), strict), result);
        // A record exists afterwards if there was one or if the call succeeded; this catches a
        // refused call that creates one.
        QCOMPARE(keeper.contains(1), hasRecord || result);
        // For an absent id info() is expected to give a record with flags 0, so the refused rows
        // can be checked in the same way.
        QCOMPARE(keeper.info(1).flags, after);
        QCOMPARE(log.lines, expected);
    }

    // Each change says the flag bits that moved and whether another field
    // did; held back ones say the union of theirs. A listener of a few bits
    // skips on this, so a bit left out loses it a change.
    void changesSayWhatMoved_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<quint64>("movedFlags");
        QTest::addColumn<bool>("otherFieldsMoved");
        QTest::newRow("a bit set") << 0 << quint64(0x100) << false;
        // The word 0x4 becomes 0x10 under the mask 0x14: one bit goes and one comes, and both
        // count as moved, which gives 0x14.
        QTest::newRow("a word updated under a mask") << 1 << quint64(0x14) << false;
        // Under the mask 0x3, record 1 goes from 0x4 to 0x5 and record 2 from 0x4 to 0x6. They
        // moved 0x1 and 0x2, together 0x3; bit 0x4 in the second value lies outside the mask.
        QTest::newRow("the words of many") << 2 << quint64(0x3) << false;
        QTest::newRow("the live state") << 3 << quint64(0) << true;
        QTest::newRow("a lock reason") << 4 << quint64(0) << true;
        // The flag moves on record 1 and the storage on record 2, so the joint announcement covers
        // changes of different ids.
        QTest::newRow("a bit and a storage held back") << 5 << quint64(0x100) << true;
        // The copy differs from the record in bit 0x1 alone, yet the widest answer is expected. A
        // listener may then look once for nothing, but it does not miss a change.
        QTest::newRow("a mirror's copy") << 6 << RtKeeper::AnyFlagMoved << true;
    }
    void changesSayWhatMoved()
    {
        QFETCH(int, step);
        QFETCH(quint64, movedFlags);
        QFETCH(bool, otherFieldsMoved);
        RtKeeper keeper;
        RtInfo first;
        first.flags = 0x4;
        keeper.setInfo(1, first);
        keeper.setInfo(2, first);
        // Starts after both setInfo() calls and counts one signal per step, even where a step
        // touches two records.
        QSignalSpy changed(&keeper, &RtKeeper::changed);
        switch (step) {
        case 0: keeper.changeFlags(1, 0x100, BfumAdd, false); break;
        case 1: keeper.updateFlags(1, 0x10, 0x14); break;
        case 2: keeper.updateFlagsOfMany({{1, 0x1}, {2, 0x6}}, 0x3); break;
        case 3: {
            AbstractDownloadLiveState live;
            live.running = true;
            keeper.setLiveState(1, live);
            break;
        }
        case 4: keeper.setLockReason(1, "rename"); break;
        case 5:
            keeper.suspendNotifications();
            keeper.changeFlags(1, 0x100, BfumAdd, false);
            keeper.setStorageId(2, 3);
            keeper.resumeNotifications();
            break;
        case 6: {
            RtInfo copy = first;
            copy.flags = 0x5;
            keeper.updateInfos({{1, copy}});
            break;
        }
        }
        QCOMPARE(changed.size(), 1);
        // Argument 0 holds the ids, 1 the moved flag bits and 2 whether another field moved.
        QCOMPARE(changed.at(0).at(1).value<quint64>(), movedFlags);
        QCOMPARE(changed.at(0).at(2).toBool(), otherFieldsMoved);
    }

    void runTimeWriters_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < runTimeCases().size(); ++i)
            QTest::newRow(runTimeCases()[i].name) << i;
    }

    // Each keeper starts with record 1, locked for "moveFiles" by a running
    // operation at 5 of 10 that has reported an error.
    void runTimeWriters()
    {
        QFETCH(int, index);
        const RunTimeCase& c = runTimeCases()[index];
        RtKeeper keeper;
        RtInfo locked;
        locked.flags = 0x4;
        locked.lockReason = "moveFiles";
        // Progress, error and time all differ from a new operation, so a case can tell a kept
        // operation from a fresh one.
        locked.lockOperation = {true, 5, 10, AbstractError(2, "QtFileError", "s,1"), QDateTime::fromSecsSinceEpoch(100)};
        keeper.setInfo(1, locked);
        SignalLog log;
        watchAll(log, keeper);
        c.script(keeper);
        QCOMPARE(log.lines, c.expected);
        // Cases that are settled by the log alone leave check empty, and calling an empty
        // std::function would throw.
        if (c.check)
            c.check(keeper);
    }

    // Copies handed to other threads share the task state until one side changes it.
    void copiesOfARunTimeRecordKeepTheirTaskState()
    {
        RtKeeper keeper;
        // The last argument names the lock holder. There is no record 1 yet and no lock, so the
        // empty reason matches and the call creates the record.
        keeper.setTaskState(1, {true, 5, 10, {}, {}}, {});
        RtInfo copy = keeper.info(1);
        // The keeper changes its own record after handing out the copy; the copy has to stay at 5
        // while the keeper moves on to 6.
        keeper.setTaskState(1, {true, 6, 10, {}, {}}, {});
        QCOMPARE(copy.lockOperation->currentProgress, qint64(5));
        QCOMPARE(keeper.info(1).lockOperation->currentProgress, qint64(6));

        // The same in the other direction: edit() gives the copy a state of its own, so the error
        // does not reach the keeper's record.
        copy.lockOperation.edit().error = AbstractError(3, "QtFileError", "s,1");
        QCOMPARE(keeper.info(1).lockOperation->error.code, 0);

        // Back to the state of a new record: nothing left of the old one.
        copy.lockOperation = AbstractDownloadLockOperationInfo();
        QVERIFY(!copy.lockOperation->running);
        QCOMPARE(copy.lockOperation->totalProgress, qint64(-1));
        QCOMPARE(copy.lockOperation->error.code, 0);
        QVERIFY(!copy.differsFrom(RtInfo()));
    }

    // Records made, changed and dropped in every order the engine uses (one
    // id at a time below, between and above the others, many at once with
    // repeats, a reset with repeats) hold what a plain map of the same steps
    // holds, are each walked once and announce the same ids.
    void runTimeRecordsByIdInAnyOrder()
    {
        // The defaults are those of a new run-time record, so an id that was created by setting
        // one field compares equal in the other two.
        struct Fields
        {
            qint64 types = 0;
            int storage = -1;
            quint64 flags = 0;
        };
        RtKeeper keeper;
        QMap<qint64, Fields> model;
        SignalLog log;
        watchAll(log, keeper);
        QRandomGenerator rng(81);
        // The upper bound is exclusive, so ids run from 1 to 299. With so few ids the steps often
        // hit present ones and repeat ids within a list.
        const auto randomId = [&rng] { return qint64(rng.bounded(1, 300)); };
        for (int step = 0; step < 400; ++step) {
            QStringList expected;
            switch (rng.bounded(5)) {
            case 0: {
                QList<std::pair<qint64, qint64>> many;
                QList<qint64> added, changed;
                // Worked on pair by pair, so that a repeated id is judged against the value given
                // just before it. For a new id with types 1 and then 2, the id is expected in
                // added and also in changed.
                QMap<qint64, Fields> after = model;
                for (int i = rng.bounded(1, 60); i > 0; --i) {
                    const qint64 id = randomId();
                    const qint64 types = rng.bounded(4);
                    many.append({id, types});
                    if (!after.contains(id))
                        added.append(id);
                    else if (after[id].types != types)
                        changed.append(id);
                    after[id].types = types;
                }
                keeper.setAllFilesTypes(many);
                model = after;
                // The keeper sends one list of added ids and then one of changed ids, each in the
                // order given and with repeats kept, since nothing is suspended here.
                if (!added.isEmpty())
                    expected << "added(" + joined(added) + ")";
                if (!changed.isEmpty())
                    expected << "changed(" + joined(changed) + ")";
                break;
            }
            case 1: {
                const qint64 id = randomId();
                // Never -1, the value of a new record, but the outcome for an absent id is added
                // alone in any case.
                const int storage = rng.bounded(3);
                if (!model.contains(id))
                    expected << "added(" + QString::number(id) + ")";
                else if (model[id].storage != storage)
                    expected << "changed(" + QString::number(id) + ")";
                model[id].storage = storage;
                keeper.setStorageId(id, storage);
                break;
            }
            case 2: {
                const qint64 id = randomId();
                // The values 0 to 3 fit the mask 0x3 used below, and no step sets other bits, so
                // the model can store the value as the whole word.
                const quint64 flags = rng.bounded(4);
                if (!model.contains(id) && flags != 0)
                    expected << "added(" + QString::number(id) + ")";
                else if (model.contains(id) && model[id].flags != flags)
                    expected << "changed(" + QString::number(id) + ")";
                // An absent id with no bits to set gets no record, so the model must not gain an
                // entry either.
                if (model.contains(id) || flags != 0)
                    model[id].flags = flags;
                keeper.updateFlags(id, flags, 0x3);
                break;
            }
            case 3: {
                // May name absent ids and the same id twice. The signal is expected to repeat the
                // list just as it was passed, without sorting or merging.
                QList<qint64> gone;
                for (int i = rng.bounded(1, 20); i > 0; --i)
                    gone.append(randomId());
                for (qint64 id : gone)
                    model.remove(id);
                keeper.forceRemove(gone);
                expected << "removed(" + joined(gone) + ")";
                break;
            }
            default: {
                // Seven times in eight this step is passed over, checks included, as nothing has
                // changed. A reset thus comes about once in 40 steps and leaves the table time to
                // fill up.
                if (rng.bounded(8) != 0)
                    continue;
                RtKeeper::InfosList fresh;
                model.clear();
                for (int i = rng.bounded(0, 80); i > 0; --i) {
                    RtInfo info;
                    info.allFilesTypes = rng.bounded(4);
                    const qint64 id = randomId();
                    fresh.append({id, info});
                    // Overwrites an earlier entry, so where the list repeats an id the last record
                    // is expected to win.
                    model[id] = {info.allFilesTypes, -1, 0};
                }
                keeper.reset(fresh);
                expected << "reseted()";
                break;
            }
            }
            // take() empties the log, so the next step is compared with its own signals only.
            QCOMPARE(log.take(), expected);
            QCOMPARE(keeper.count(), model.size());
            QList<qint64> walked;
            keeper.readAll([&](qint64 id, const RtInfo& info) {
                // An id visited twice would make this list longer than the model's keys and fail
                // the comparison below.
                walked.append(id);
                const Fields& want = model.value(id);
                QCOMPARE(info.allFilesTypes, want.types);
                QCOMPARE(info.storageId, want.storage);
                QCOMPARE(info.flags, want.flags);
            });
            std::sort(walked.begin(), walked.end());
            QCOMPARE(walked, model.keys());
            // Ids 0 and 300 lie just outside the range of randomId(), so both ends are also tested
            // for ids that never had a record.
            for (qint64 id = 0; id <= 300; ++id)
                QCOMPARE(keeper.contains(id), model.contains(id));
            // infos() gives a hash, whose key order means nothing, so the keys are sorted first;
            // ids() below is compared unsorted.
            QList<qint64> copied = keeper.infos().keys();
            std::sort(copied.begin(), copied.end());
            QCOMPARE(copied, model.keys());
            QCOMPARE(keeper.ids(), model.keys()); // in rising order, the late additions among them
        }
    }

private:
    // A row of runTimeWriters. The check looks at the records after the script and may be left
    // empty.
    struct RunTimeCase
    {
        const char* name;
        std::function<void(RtKeeper&)> script;
        QStringList expected;
        std::function<void(const RtKeeper&)> check;
    };

    // Kept out of the private slots, because Qt Test would run a slot as a test.
    static const QList<RunTimeCase>& runTimeCases()
    {
        static const QList<RunTimeCase> cases = {
            {"updateFlags of an absent id with no bits does nothing",
             [](RtKeeper& k) { QCOMPARE(k.updateFlags(2, 0, 0xff), quint64(0)); },
             {},
             [](const RtKeeper& k) { QVERIFY(!k.contains(2)); }},
            {"updateFlags returns the old word",
             [](RtKeeper& k) { QCOMPARE(k.updateFlags(1, 0x10, 0x14), quint64(0x4)); },
             {"changed(1)"},
             [](const RtKeeper& k) { QCOMPARE(k.info(1).flags, quint64(0x10)); }},
            {"retry count goes below zero",
             [](RtKeeper& k) { k.changeForbidAutoRetryCount(1, false); },
             {"changed(1)"},
             [](const RtKeeper& k) { QCOMPARE(k.info(1).forbidAutoRetryCount, -1); }},
            {"unlock stops the operation and keeps its progress",
             [](RtKeeper& k) { k.setLockReason(1, {}); },
             {"changed(1)"},
             [](const RtKeeper& k) {
                 const AbstractDownloadLockOperationInfo op = k.info(1).lockOperation;
                 QVERIFY(!op.running);
                 QCOMPARE(op.currentProgress, qint64(5));
                 QCOMPARE(op.error.code, 2);
             }},
            {"a new lock starts a fresh operation",
             [](RtKeeper& k) { k.setLockReason(1, "rename"); },
             {"changed(1)"},
             [](const RtKeeper& k) {
                 // Another reason replaces the one held, and the old progress and error must not
                 // show up under the new lock.
                 const AbstractDownloadLockOperationInfo op = k.info(1).lockOperation;
                 QCOMPARE(op.totalProgress, qint64(-1));
                 QCOMPARE(op.error.code, 0);
             }},
            {"the same lock reason is silent", [](RtKeeper& k) { k.setLockReason(1, "moveFiles"); }, {}, {}},
            {"task state of another lock holder is ignored",
             [](RtKeeper& k) { k.setTaskState(1, {true, 7, 10, {}, {}}, "rename"); },
             {},
             [](const RtKeeper& k) { QCOMPARE(k.info(1).lockOperation->currentProgress, qint64(5)); }},
            {"task state of the lock holder",
             [](RtKeeper& k) { k.setTaskState(1, {true, 7, 10, {}, {}}, "moveFiles"); },
             {"changed(1)"},
             [](const RtKeeper& k) { QCOMPARE(k.info(1).lockOperation->currentProgress, qint64(7)); }},
            {"equal snapshot is silent, unknown ids ignored",
             [](RtKeeper& k) { k.updateInfos({{1, k.info(1)}, {5, RtInfo()}}); },
             {},
             [](const RtKeeper& k) { QVERIFY(!k.contains(5)); }},
            {"files types of many at once: the new added, the changed changed, the same silent",
             [](RtKeeper& k) {
                 k.setAllFilesTypes(1, 4);
                 k.setInfo(2, RtInfo());
                 // Read pair by pair: 3 is new, 1 already has 4 and stays silent, 2 changes to 8,
                 // 3 changes from 1 to 2, and 5 is new even though 0 is the default. That gives
                 // added(3,5) and changed(2,3).
                 k.setAllFilesTypes(QList<std::pair<qint64, qint64>>{{3, 1}, {1, 4}, {2, 8}, {3, 2}, {5, 0}});
             },
             {"changed(1)", "added(2)", "added(3,5)", "changed(2,3)"},
             [](const RtKeeper& k) {
                 QCOMPARE(k.info(3).allFilesTypes, qint64(2));
                 QCOMPARE(k.info(2).allFilesTypes, qint64(8));
                 QCOMPARE(k.info(1).allFilesTypes, qint64(4));
                 QCOMPARE(k.info(1).lockReason, QString("moveFiles")); // the rest of a record stays
                 QCOMPARE(k.infos().size(), 4);
             }},
            {"files types of many while suspended: an added id is not also changed",
             [](RtKeeper& k) {
                 k.suspendNotifications();
                 // Id 4 is new in the first pair and changed by the third, but while suspended the
                 // change is dropped because 4 is already pending as added. The empty list that
                 // follows must add nothing.
                 k.setAllFilesTypes(QList<std::pair<qint64, qint64>>{{4, 1}, {1, 2}, {4, 2}});
                 k.setAllFilesTypes(QList<std::pair<qint64, qint64>>{});
                 k.resumeNotifications();
             },
             {"added(4)", "changed(1)"},
             [](const RtKeeper& k) { QCOMPARE(k.info(4).allFilesTypes, qint64(2)); }},
            {"storages of many at once: the new added, the changed changed, the same silent",
             [](RtKeeper& k) {
                 // Id 7 is new and then changes from 2 to 3, so it is in both lists; 1 gets the
                 // storage it already has and is silent. The order added(7,4) is that of the
                 // input, because sorting belongs to suspended signals.
                 k.setStorageIds({{7, 2}, {1, k.info(1).storageId}, {4, 5}, {7, 3}});
                 k.setStorageIds({{1, 0}, {4, 5}});
             },
             {"added(7,4)", "changed(7)", "changed(1)"},
             [](const RtKeeper& k) {
                 QCOMPARE(k.info(7).storageId, 3);
                 QCOMPARE(k.info(4).storageId, 5);
                 QCOMPARE(k.info(1).storageId, 0);
                 QCOMPARE(k.info(1).lockReason, QString("moveFiles")); // the rest of a record stays
             }},
            {"removal reports absent ids", [](RtKeeper& k) { k.forceRemove({1, 8}); }, {"removed(1,8)"}, {}},
            {"nested suspension; setInfo and reset are announced at once",
             [](RtKeeper& k) {
                 k.suspendNotifications();
                 k.suspendNotifications();
                 k.setStorageId(4, 2);
                 k.setStorageId(4, 3); // pending in added: dropped
                 k.setStorageId(1, 3);
                 k.setInfo(6, RtInfo());
                 k.setAllFilesTypes(3, 1);
                 k.forceRemove({9, 1});
                 // The reset drops 3 and 4 again, but the pending lists outlive it, so both are
                 // still announced as added at the last resume. The repeated id 1 leaves a single
                 // record.
                 k.reset({{1, RtInfo()}, {1, RtInfo()}});
                 k.resumeNotifications();
                 k.setStorageId(1, 0); // identical: silent
                 k.resumeNotifications();
             },
             {"added(6)", "reseted()", "added(3,4)", "changed(1)", "removed(1,9)"},
             [](const RtKeeper& k) { QCOMPARE(k.infos().size(), 1); }},
        };
        return cases;
    }
};

// Runs the slots with a QCoreApplication and no GUI. The include after it is needed because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDownloadsKeepers)
#include "tst_downloadskeepers.moc"
