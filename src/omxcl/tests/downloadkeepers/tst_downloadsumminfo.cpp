/*
 * Checks how the state of many downloads is folded into one summary, first on single summary
 * objects and then through the manager that keeps one summary per parent download. The direct
 * tests build summaries by hand, merge them with add() or feed them records, and compare the
 * fields. The manager tests write records into two real keepers, start the manager over them,
 * change the keepers and read back both the parent's summary and the ids it signalled. Two long
 * tests close the set: one compares the kept summary with a sum made from scratch after each
 * random step, the other bounds how many children are read per change.
 */
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsumminfo.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

using Summ = AbstractDownloadSummInfo;
using Info = AbstractDownloadPersistentInfo;

namespace {

// An unfinished item counts as known only with a size above 0, so item(0, 0) is as unknown as
// item(-1, 100). A finished item sets neither of the two unfinished flags, whatever its size.
Summ item(qint64 size, qint64 done, bool finished = false)
{
    Summ s;
    s.size = s.selectedSize = size;
    s.bytesDownloaded = s.selectedBytesDownloaded = done;
    s.finished = finished;
    s.sizeKnownUnfinished = !finished && size > 0;
    s.sizeUnknownUnfinished = !finished && size <= 0;
    return s;
}

// The time is given in plain seconds so that cases can order two errors by small numbers such as
// 100 and 200.
Summ withError(int code, qint64 secs)
{
    Summ s;
    s.error = AbstractError(code, "HttpError", "s,1");
    s.errorTime = QDateTime::fromSecsSinceEpoch(secs);
    return s;
}

// A total of -1 stands for an unknown one, as it does for sizes and task progress.
Summ locked(const QString& reason, qint64 current, qint64 total, bool running)
{
    Summ s;
    s.lockReason = reason;
    s.lockOperation.running = running;
    s.lockOperation.currentProgress = current;
    s.lockOperation.totalProgress = total;
    return s;
}

// A record of one file; without files when size is -2.
Info summRecord(qint64 parent, QList<qint64> children, qint64 size, qint64 done, quint64 flags = 0)
{
    Info r;
    r.parentDownloadId = parent;
    r.rarelySet.edit().childrenDownloadsIds = children;
    r.flags = flags;
    // A size of -1 still makes a file, one of undetermined size; only -2 leaves the record with no
    // file at all.
    if (size != -2) {
        AbstractDownloadFileInfo f;
        f.path = "f";
        f.size = size;
        // The downloaded amount reaches the summary through this section: done = 30 gives {0, 30,
        // 30} and later 30 bytes downloaded. With done = 0 the file has no sections.
        if (done > 0)
            f.sections.append({0, done, done});
        r.files = {f};
    }
    return r;
}

// Passing running = false with a speed above 0 makes a stopped download that still stores a speed,
// which a parent must leave out of its sum.
AbstractDownloadLiveState runningAt(qint64 speed, bool running = true)
{
    AbstractDownloadLiveState live;
    live.running = running;
    live.downloadSpeed = speed;
    return live;
}

// Every field of a summary, maps in key order, for comparing two of them.
QString describeSumm(const Summ& s)
{
    const AbstractDownloadLiveState& live = s.live;
    QStringList tasks, connections;
    for (auto it = live.tasksProgress.cbegin(); it != live.tasksProgress.cend(); ++it)
        tasks.append(QStringLiteral("%1:%2/%3").arg(int(it.key())).arg(it->first).arg(it->second));
    // Connections are printed by host and count without the port; the entries made in these tests
    // share port 80, so the host is enough to tell them apart.
    for (auto it = live.connections.cbegin(); it != live.connections.cend(); ++it)
        connections.append(QStringLiteral("%1=%2").arg(it.key().host).arg(it->count));
    // Sorting the printed entries makes the text independent of the order in which the maps are
    // walked, so equal contents give equal strings.
    tasks.sort();
    connections.sort();
    const auto bits = [](std::initializer_list<bool> values) {
        QString out;
        for (bool v : values)
            out += v ? '1' : '0';
        return out;
    };
    // Each arg() fills the lowest marker still left, so the calls must stay in the order of the
    // numbers; a new field needs both a marker and a call in the matching place. The last value
    // packs two fields: resume support 2 that is assumed prints as 21, and 1 that is not assumed
    // as 10.
    return QStringLiteral("live %1 speeds %2,%3,%4,%5 tasks %6 [%7] [%8] flags %9 sizes %10/%11 %12/%13 up %14 "
                          "error %15 %16 %17 lock '%18' %19 %20/%21 %22 types %23 resume %24")
        .arg(bits({live.running, live.stopping}))
        .arg(live.downloadSpeed)
        .arg(live.uploadSpeed)
        .arg(live.payloadDownloadSpeed)
        .arg(live.payloadUploadSpeed)
        .arg(live.tasks)
        .arg(tasks.join(','), connections.join(','))
        .arg(bits({s.animated, s.hasCreatedFiles, s.allFilesMissing, s.someFilesMissing, s.sizeKnownUnfinished,
                   s.sizeUnknownUnfinished, s.finished, s.startedFinished, s.startedUnfinished, s.autoStartFinished,
                   s.autoStartUnfinished}))
        .arg(s.bytesDownloaded)
        .arg(s.size)
        .arg(s.selectedBytesDownloaded)
        .arg(s.selectedSize)
        .arg(s.bytesUploaded)
        .arg(s.error.code)
        .arg(QString::fromStdString(s.error.description), s.errorTime.toString(Qt::ISODate), s.lockReason)
        .arg(s.lockOperation.running)
        .arg(s.lockOperation.currentProgress)
        .arg(s.lockOperation.totalProgress)
        .arg(s.lockOperation.error.code)
        .arg(s.allFilesTypes)
        .arg(s.resumeSupport * 10 + int(s.resumeSupportAssumed));
}

// The summary manager over real keepers, with its signals recorded.
struct SummManagerFixture
{
    // The keepers are declared before the manager and the manager before the spy. Members are
    // destroyed in reverse, so the spy goes first and the manager goes while the fixture still
    // holds both keepers.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    std::unique_ptr<ParentsWithChildDownloadsSummInfoManager> manager;
    std::unique_ptr<QSignalSpy> spy;

    // Called once the keepers hold the records a test starts from. Until then manager and spy are
    // null, so summ() and signalled() must not be used. The spy is attached after construction, so
    // it records only what later changes emit.
    void start()
    {
        manager = std::make_unique<ParentsWithChildDownloadsSummInfoManager>(infos, runTime);
        spy = std::make_unique<QSignalSpy>(manager.get(),
                                           &ParentsWithChildDownloadsSummInfoManager::parentSummInfoChanged);
    }

    // Returns one inner list per emission, in order of emission, then empties the spy so that the
    // next call sees only newer signals. {{2, 1}} means one signal naming 2 and then 1, not two
    // signals.
    QList<QList<qint64>> signalled()
    {
        QList<QList<qint64>> lists;
        // as_const keeps the loop from detaching the list that the spy holds.
        for (const auto& args : std::as_const(*spy))
            lists.append(args.at(0).value<QList<qint64>>());
        spy->clear();
        return lists;
    }

    // Returns a copy, so a summary held in a variable does not follow later changes; tests ask
    // again after each one.
    Summ summ(qint64 id) const { return manager->summInfo(id); }
};

} // namespace

// Qt Test runs the private slots, calling a slot that ends in _data first to supply the rows for
// the slot of the same name. Each manager test makes its own fixture, so no records or signals
// pass from one test to the next.
class TestDownloadSummInfo : public QObject
{
    Q_OBJECT

private slots:
    // (done, total) pairs with -1 for an unknown total.
    void progressPairs_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("otherDone");
        QTest::addColumn<qint64>("otherTotal");
        QTest::addColumn<qint64>("sumDone");
        QTest::addColumn<qint64>("sumTotal");
        QTest::newRow("both known") << qint64(10) << qint64(100) << qint64(5) << qint64(50) << qint64(15) << qint64(150);
        // An item of unknown total adds the part it has already downloaded: 100 + 5 = 105. The
        // next row is the mirrored case, 10 + 50 = 60, so the result does not depend on which side
        // is unknown.
        QTest::newRow("other unknown counts its done") << qint64(10) << qint64(100) << qint64(5) << qint64(-1) << qint64(15) << qint64(105);
        QTest::newRow("this unknown counts its done") << qint64(10) << qint64(-1) << qint64(5) << qint64(50) << qint64(15) << qint64(60);
        // With no known total on either side the sum stays -1, while the done parts still add up
        // to 15.
        QTest::newRow("both unknown stays unknown") << qint64(10) << qint64(-1) << qint64(5) << qint64(-1) << qint64(15) << qint64(-1);
    }

    void progressPairs()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, otherDone);
        QFETCH(qint64, otherTotal);
        QFETCH(qint64, sumDone);
        QFETCH(qint64, sumTotal);

        // item() takes the size first, so total and done are swapped here against the order of the
        // columns.
        Summ sizes = item(total, done);
        sizes.add(item(otherTotal, otherDone));
        QCOMPARE(sizes.bytesDownloaded, sumDone);
        QCOMPARE(sizes.size, sumTotal);
        QCOMPARE(sizes.selectedSize, sumTotal);

        // The same rule for task progress of running items...
        Summ running, other;
        // Both sides must be running, since the live state of an idle item is ignored in a merge
        // and its task progress would be lost.
        running.live.edit().running = other.live.edit().running = true;
        running.live.edit().tasksProgress.insert(AdtTransfer, {done, total});
        other.live.edit().tasksProgress.insert(AdtTransfer, {otherDone, otherTotal});
        // This task exists on one side only, so its pair must arrive unchanged as 1 of 2.
        other.live.edit().tasksProgress.insert(AdtProduceOutputFile, {1, 2});
        running.add(other);
        QCOMPARE(running.live->tasksProgress.value(AdtTransfer), std::make_pair(sumDone, sumTotal));
        QCOMPARE(running.live->tasksProgress.value(AdtProduceOutputFile), std::make_pair(qint64(1), qint64(2)));

        // ...and for the progress of a lock held for the same reason.
        Summ group = locked("moveFiles", done, total, false);
        // Neither lock operation is running, yet the progress adds up: the shared reason decides,
        // not the running flag.
        group.add(locked("moveFiles", otherDone, otherTotal, false));
        QCOMPARE(group.lockOperation.currentProgress, sumDone);
        QCOMPARE(group.lockOperation.totalProgress, sumTotal);
    }

    void groupSizeAndFinished()
    {
        Summ group; // as a summary manager starts: every field at its default
        // Set so that the last check proves that a merge took the flag away.
        group.finished = true;
        group.add(item(-1, 100));
        group.add(item(1000, 0));
        group.add(item(10, 10, true));
        // The item of unknown size enters with its 100 downloaded bytes: 100 + 1000 + 10 = 1110.
        QCOMPARE(group.size, qint64(1110));
        QCOMPARE(group.effectiveSize(), qint64(1110));
        QVERIFY(!group.finished); // one unfinished item is enough

        Summ unknownOnly;
        unknownOnly.add(item(-1, 100));
        unknownOnly.add(item(0, 0));
        unknownOnly.add(item(500, 500, true)); // finished items do not make the size known
        // None of the three items sets sizeKnownUnfinished: the first two have no size above 0 and
        // the third is finished. The effective size is therefore reported as -1 and not as a
        // number built from the finished 500.
        QCOMPARE(unknownOnly.effectiveSize(), qint64(-1));
        QCOMPARE(unknownOnly.effectiveSelectedSize(), qint64(-1));
    }

    void latestError_data()
    {
        QTest::addColumn<Summ>("group");
        QTest::addColumn<Summ>("other");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("secs");
        QTest::newRow("first error taken") << Summ() << withError(5, 100) << 5 << qint64(100);
        QTest::newRow("later error wins") << withError(5, 100) << withError(6, 200) << 6 << qint64(200);
        QTest::newRow("earlier error loses") << withError(5, 100) << withError(6, 50) << 5 << qint64(100);
        // A replacement needs a strictly later time; at 100 against 100 the group keeps code 5.
        // The result therefore depends on merge order, which matters to anything that sums
        // children in another order.
        QTest::newRow("equal times keep the first") << withError(5, 100) << withError(6, 100) << 5 << qint64(100);
        QTest::newRow("no error never clears") << withError(5, 100) << Summ() << 5 << qint64(100);
    }

    void latestError()
    {
        QFETCH(Summ, group);
        QFETCH(Summ, other);
        QFETCH(int, code);
        QFETCH(qint64, secs);
        group.add(other);
        QCOMPARE(group.error.code, code);
        // The time is checked along with the code because both have to move together; a code taken
        // without its time would spoil the next comparison.
        QCOMPARE(group.errorTime, QDateTime::fromSecsSinceEpoch(secs));
    }

    // The group takes the first reason that is not empty and then adds progress only from locks
    // with that same reason: 10 + 5 = 15 and 100 + 50 = 150, with the 1 of 1 from the rename left
    // out.
    void lockProgressOnlyForTheSameReason()
    {
        Summ group;
        group.add(Summ());
        group.add(locked("moveFiles", 10, 100, false));
        group.add(locked("rename", 1, 1, true));
        group.add(locked("moveFiles", 5, 50, true));
        QCOMPARE(group.lockReason, QStringLiteral("moveFiles"));
        // The first lock with the group's reason is not running, so the flag has to come from a
        // later merge.
        QVERIFY(group.lockOperation.running);
        QCOMPARE(group.lockOperation.currentProgress, qint64(15));
        QCOMPARE(group.lockOperation.totalProgress, qint64(150));
    }

    void startFlagOptions_data()
    {
        // Each bit of options shields one of the group's four flags from the merge. The other
        // item's finished state picks the pair it may raise at all: the finished flags or the
        // unfinished ones.
        QTest::addColumn<quint64>("options");
        QTest::addColumn<bool>("otherFinished");
        QTest::addColumn<bool>("startedFinished");
        QTest::addColumn<bool>("autoStartFinished");
        QTest::addColumn<bool>("startedUnfinished");
        QTest::addColumn<bool>("autoStartUnfinished");
        QTest::newRow("finished item raises finished flags") << quint64(0) << true << true << true << false << false;
        QTest::newRow("unfinished item raises unfinished flags") << quint64(0) << false << false << false << true << true;
        // The group starts with the flag down, so "keeps" shows as false here, while the flag
        // beside it, not shielded, is still raised.
        QTest::newRow("0x1 keeps started-finished") << quint64(0x1) << true << false << true << false << false;
        QTest::newRow("0x2 keeps auto-start-finished") << quint64(0x2) << true << true << false << false << false;
        QTest::newRow("0x4 keeps started-unfinished") << quint64(0x4) << false << false << false << false << true;
        QTest::newRow("0x8 keeps auto-start-unfinished") << quint64(0x8) << false << false << false << true << false;
    }

    void startFlagOptions()
    {
        QFETCH(quint64, options);
        QFETCH(bool, otherFinished);
        Summ other;
        other.finished = otherFinished;
        // All four flags are up in the merged item, so only its finished state and the options
        // decide what gets through.
        other.startedFinished = other.startedUnfinished = other.autoStartFinished = other.autoStartUnfinished = true;
        Summ group;
        group.add(other, options);
        QTEST(group.startedFinished, "startedFinished");
        QTEST(group.autoStartFinished, "autoStartFinished");
        QTEST(group.startedUnfinished, "startedUnfinished");
        QTEST(group.autoStartUnfinished, "autoStartUnfinished");
    }

    void liveStateOfRunningItems()
    {
        // Each running item uses the same host and port, so the counts meet in one entry of the
        // group.
        auto running = [](bool stopping, qint64 speed, int connections) {
            Summ s;
            s.live.edit().running = true;
            s.live.edit().stopping = stopping;
            s.live.edit().downloadSpeed = speed;
            s.live.edit().tasks = AdtTransfer;
            s.live.edit().connections.insert(QtHostAndPort("h", 80), connections);
            return s;
        };
        Summ idle;
        idle.live.edit().downloadSpeed = 1000; // not running: ignored
        Summ group;
        group.add(idle);
        group.add(running(true, 10, 2));
        // The first running item sets the value outright; the idle one merged before it has no
        // say.
        QVERIFY(group.live->stopping);
        group.add(running(false, 20, 3));
        QVERIFY(!group.live->stopping); // stopping only while every running item is
        // One item that is not stopping has settled the flag, so this stopping one cannot raise it
        // again. Its count of -5 brings 2 + 3 back to 0, and its speed makes the sum 10 + 20 + 30
        // = 60.
        group.add(running(true, 30, -5));
        QVERIFY(!group.live->stopping);
        QCOMPARE(group.live->downloadSpeed, qint64(60));
        QVERIFY(group.live->connections.isEmpty()); // a count that falls to 0 is dropped
    }

    void missingFilesAndResumeSupport()
    {
        auto created = [](bool missing) {
            Summ s;
            s.hasCreatedFiles = true;
            s.allFilesMissing = s.someFilesMissing = missing;
            return s;
        };
        Summ group;
        group.add(Summ()); // no created files: says nothing about missing files
        group.add(created(true));
        QVERIFY(group.allFilesMissing);
        group.add(created(false));
        QVERIFY(!group.allFilesMissing);
        // One item's files are missing and the other's are present, so "all" has fallen while the
        // group still reports missing files.
        QVERIFY(group.hasMissingFiles());

        // 50 of 100 bytes are downloaded, because resume support is looked at only for items that
        // already have some data.
        auto partial = [](int resumeSupport, bool assumed) {
            Summ s = item(100, 50);
            s.resumeSupport = resumeSupport;
            s.resumeSupportAssumed = assumed;
            return s;
        };
        Summ resumable;
        // Starting as assumed lets the first value that is not assumed replace the default.
        resumable.resumeSupportAssumed = true;
        resumable.add(partial(1, false));
        QCOMPARE(resumable.resumeSupport, 1);
        resumable.add(partial(0, true)); // an assumed one does not override
        QCOMPARE(resumable.resumeSupport, 1);
        resumable.add(item(100, 0)); // nothing downloaded: not looked at
        // Between two values that are not assumed, 2 wins in either order: it replaces the 1 here
        // and stays when another 1 follows.
        resumable.add(partial(2, false));
        QCOMPARE(resumable.resumeSupport, 2);
        resumable.add(partial(1, false)); // absent stays absent
        QCOMPARE(resumable.resumeSupport, 2);
    }

    // Both update calls return whether the summary changed, so repeating the same input must give
    // false. A true result for unchanged data would look like a change to a caller that passes
    // changes on.
    void updatesReportChanges()
    {
        Info record;
        record.flags = Info::FlagFinalDownload | Info::FlagFinished | Info::FlagFinishedWithNoError;
        AbstractDownloadFileInfo f;
        f.size = 100;
        f.sections.append({0, 100, 100});
        f.flags = AbstractDownloadFileInfo::FileCreated;
        record.files = {f};
        Summ s;
        QVERIFY(s.updateByPersistentInfo(record));
        QVERIFY(s.finished && s.startedFinished && s.hasCreatedFiles);
        QCOMPARE(s.size, qint64(100));
        QVERIFY(!s.updateByPersistentInfo(record));
        record.lastError = AbstractError(4, "GenericError", "s,1");
        QVERIFY(s.updateByPersistentInfo(record));
        // The update above still returned true because the stored error changed, although the
        // start flag did not.
        QVERIFY(s.startedFinished); // the aborted-operation error is no error
        // The code stays 4 and only the category changes. That is enough to make it count as an
        // error, which takes the start flag down even though the record still has
        // FlagFinishedWithNoError.
        record.lastError.edit().category = "HttpError";
        QVERIFY(s.updateByPersistentInfo(record));
        QVERIFY(!s.startedFinished);

        AbstractDownloadRunTimeInfo rt;
        rt.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles | AbstractDownloadRunTimeInfo::FlagAutoStartAllowed;
        rt.lockReason = "rename";
        QVERIFY(s.updateByRunTimeInfo(rt));
        QVERIFY(s.allFilesMissing && s.someFilesMissing && s.autoStartFinished && s.autoStartUnfinished);
        QVERIFY(!s.updateByRunTimeInfo(rt));
        // The run-time flag raised both auto-start flags, whatever the finished state. This call
        // drops the pair that does not fit, here the unfinished one as the summary is finished.
        // startFlag(false) then reads the auto-start flag; startFlag(true) would read the started
        // one, which the error has taken down.
        s.clearOtherStateFlags();
        QVERIFY(!s.autoStartUnfinished && s.startFlag(false));
    }

    // 100 of which 30 downloaded and an undetermined one with 40 downloaded.
    void managerSizeRule_data()
    {
        // The four rows cross two things that must not affect the result: whether the parent's own
        // size starts at 0 or undetermined, and which child is merged first.
        QTest::addColumn<bool>("undeterminedStart");
        QTest::addColumn<bool>("undeterminedFirst");
        QTest::newRow("empty aggregate") << false << false;
        QTest::newRow("empty aggregate, other order") << false << true;
        QTest::newRow("undetermined aggregate") << true << false;
        QTest::newRow("undetermined aggregate, other order") << true << true;
    }

    void managerSizeRule()
    {
        QFETCH(bool, undeterminedStart);
        QFETCH(bool, undeterminedFirst);
        SummManagerFixture f;
        // Without files a record's size is 0 with the per-file flag, else undetermined.
        Info parent = summRecord(-1, undeterminedFirst ? QList<qint64>{3, 2} : QList<qint64>{2, 3}, -2, 0,
                                 undeterminedStart ? 0 : Info::FlagPerFileCompletion);
        // Ids and records are matched by position, so the last record belongs to id 1. The known
        // child gives 100 and the undetermined one its 40 downloaded, hence a size of 140, and 30
        // + 40 = 70 bytes are downloaded.
        f.infos->add({2, 3, 1}, {summRecord(1, {}, 100, 30), summRecord(1, {}, -1, 40), parent});
        f.start(); // a keeper with records is read at once
        QVERIFY(f.manager->hasSummInfo(1));
        const Summ s = f.summ(1);
        QCOMPARE(s.size, qint64(140));
        QCOMPARE(s.bytesDownloaded, qint64(70));
        QCOMPARE(s.selectedSize, qint64(140));
        QCOMPARE(s.selectedBytesDownloaded, qint64(70));
        QCOMPARE(s.effectiveSize(), qint64(140));
        // Download 2 has a parent but no children, and it is children that earn a download a
        // summary.
        QVERIFY(!f.manager->hasSummInfo(2));
        QCOMPARE(f.summ(2).size, qint64(0)); // a default summary for a download that is no parent
    }

    void managerFinishedAndStartFlags()
    {
        SummManagerFixture f;
        // done makes a record finished, allowed lets it start. In the first records only child 2
        // has both, so a raised flag on 1 must come from that child.
        const quint64 done = Info::FlagFinalDownload | Info::FlagFinished;
        const quint64 allowed = Info::FlagFinishedWithNoError;
        f.infos->add({1, 2, 3}, {summRecord(-1, {2, 3}, -2, 0, done), summRecord(1, {}, 10, 10, done | allowed),
                                 summRecord(1, {}, 10, 10, done)});
        f.start();
        QVERIFY(f.summ(1).finished);
        QVERIFY(f.summ(1).startFlag(true)); // a finished child raises the finished flag

        // One unfinished child makes the parent unfinished; the parent's own
        // record, finished, lets the child raise the unfinished flags.
        f.infos->update(3, summRecord(1, {}, 10, 5, allowed));
        QVERIFY(!f.summ(1).finished);
        // startFlag(true) now reads the unfinished flag, because the summary is no longer
        // finished, and child 3 is the one that raises it.
        QVERIFY(f.summ(1).startFlag(true));

        // An unfinished parent whose own record is not allowed to start keeps
        // its children from raising the flag; so does its run-time flag.
        f.infos->update(1, summRecord(-1, {2, 3}, -2, 0, 0));
        // Child 3 is still allowed to start; the flag is down only because the parent's own record
        // no longer is.
        QVERIFY(!f.summ(1).startFlag(true));
        f.runTime->changeFlags(3, AbstractDownloadRunTimeInfo::FlagAutoStartAllowed, BfumAdd, false);
        // The child alone has the run-time flag at this point, and the parent holds it back. Two
        // lines on, the parent gets the flag too and the result turns true.
        QVERIFY(!f.summ(1).startFlag(false));
        f.runTime->changeFlags(1, AbstractDownloadRunTimeInfo::FlagAutoStartAllowed, BfumAdd, false);
        QVERIFY(f.summ(1).startFlag(false));
        f.infos->update(1, summRecord(-1, {2, 3}, -2, 0, allowed));
        QVERIFY(f.summ(1).startFlag(true));
    }

    void managerLatestError_data()
    {
        QTest::addColumn<qint64>("own");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<int>("code");
        // Codes 5, 6 and 7 belong to the parent, child 2 and child 3. Child 3 is in no row
        // strictly later than child 2, so 7 is not an expected result.
        QTest::newRow("the later child wins") << qint64(100) << qint64(300) << qint64(200) << 6;
        QTest::newRow("equal times: the first merged") << qint64(100) << qint64(200) << qint64(200) << 6;
        QTest::newRow("equal times: the parent's own first") << qint64(200) << qint64(200) << qint64(200) << 5;
        QTest::newRow("the parent's own is later") << qint64(400) << qint64(300) << qint64(200) << 5;
    }

    void managerLatestError()
    {
        QFETCH(qint64, own);
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        // Takes the record by value and returns the changed copy. The description is built from
        // the code, so 6 gives "d6".
        auto failed = [](Info r, int code, qint64 secs) {
            r.lastError = AbstractError(code, "HttpError", "s,1", "d" + std::to_string(code));
            r.lastErrorTime = QDateTime::fromSecsSinceEpoch(secs);
            return r;
        };
        SummManagerFixture f;
        f.infos->add({1, 2, 3}, {failed(summRecord(-1, {2, 3}, -2, 0), 5, own), failed(summRecord(1, {}, 1, 0), 6, first),
                                 failed(summRecord(1, {}, 1, 0), 7, second)});
        f.start();
        QTEST(f.summ(1).error.code, "code");

        // A new description of the same error reaches the parent.
        Info child = failed(summRecord(1, {}, 1, 0), 6, first);
        // Code and time stay the same and only the text differs, so a comparison by code and time
        // alone would miss this change.
        child.lastError.edit().description = "changed";
        f.infos->update(2, child);
        // In the other rows the parent shows its own error, and a child's new text has nothing to
        // replace.
        if (f.summ(1).error.code == 6)
            QCOMPARE(f.summ(1).error.description, std::string("changed"));
    }

    void managerSpeedsOfRunningChildrenOnly()
    {
        SummManagerFixture f;
        f.infos->add({1, 2, 3}, {summRecord(-1, {2, 3}, -2, 0), summRecord(1, {}, 1, 0), summRecord(1, {}, 1, 0)});
        // The live states are set before start(), so the first sum has to take run-time data into
        // account as well: 50, not 1050.
        f.runTime->setLiveState(2, runningAt(1000, false)); // stored speed, not running
        f.runTime->setLiveState(3, runningAt(50));
        f.start();
        QCOMPARE(f.summ(1).live->downloadSpeed, qint64(50));
        QVERIFY(f.summ(1).live->running);
        // Child 3 stops but keeps a stored speed of 70. Its former 50 must leave the sum and the
        // 70 must not enter it.
        f.runTime->setLiveState(3, runningAt(70, false));
        QCOMPARE(f.summ(1).live->downloadSpeed, qint64(0));
        QVERIFY(!f.summ(1).live->running);
    }

    void managerSignalsAncestorsNearestFirst()
    {
        SummManagerFixture f;
        // 1 holds 2, which holds 3 and 4.
        f.infos->add({1, 2, 3, 4}, {summRecord(-1, {2}, -2, 0), summRecord(1, {3, 4}, -2, 0), summRecord(2, {}, 10, 1),
                                    summRecord(2, {}, 10, 1)});
        f.start();
        // One byte from each of 3 and 4 reaches 1 through the summary of 2, so a parent sums its
        // children's summaries and not just their own records.
        QCOMPARE(f.summ(1).bytesDownloaded, qint64(2));
        f.runTime->setLiveState(3, runningAt(5));
        // One change gives a single signal that names each changed ancestor, the nearest first.
        // The changed download 3 is not in it, as it has no summary.
        QCOMPARE(f.signalled(), (QList<QList<qint64>>{{2, 1}}));
        QCOMPARE(f.summ(1).live->downloadSpeed, qint64(5));

        f.infos->update(4, summRecord(2, {}, 10, 9));
        QCOMPARE(f.signalled(), (QList<QList<qint64>>{{2, 1}}));
        {
            // The NoLock calls rely on the caller holding this lock, which also lets the three
            // checks see one state. The braces release it before the keeper is updated again.
            auto lock = f.manager->readLock();
            QCOMPARE(f.manager->summInfoNoLock(1).bytesDownloaded, qint64(10));
            QVERIFY(f.manager->hasSummInfoNoLock(2));
            QVERIFY(!f.manager->hasSummInfoNoLock(3));
        }

        // A change that alters no summary signals nothing.
        f.infos->update(4, summRecord(2, {}, 10, 9));
        QVERIFY(f.signalled().isEmpty());
    }

    void managerRemovalsAndLostChildren()
    {
        SummManagerFixture f;
        // Child lists and parent ids are separate fields and summRecord() does not match them up:
        // 1 lists 2 although 2 names no parent, and 4 names 1 without being listed.
        f.infos->add({1, 2, 3, 4}, {summRecord(-1, {2}, -2, 0), summRecord(-1, {3}, -2, 0), summRecord(2, {}, 10, 1),
                                    summRecord(1, {}, 10, 1)});
        f.start();
        f.infos->remove({1});
        // The removed parent is announced under its own id, so that a listener can drop what it
        // showed. Asking for it afterwards gives a default summary with zeros.
        QCOMPARE(f.signalled(), (QList<QList<qint64>>{{1}}));
        QVERIFY(!f.manager->hasSummInfo(1));
        QCOMPARE(f.summ(1).size, qint64(0));
        QCOMPARE(f.summ(1).bytesDownloaded, qint64(0));

        // A record that loses its last child is no parent any more.
        f.infos->update(2, summRecord(-1, {}, 10, 0));
        QCOMPARE(f.signalled(), (QList<QList<qint64>>{{2}}));
        QVERIFY(!f.manager->hasSummInfo(2));
    }

    // Child lists are read as they were written, in any order.
    void managerUnsortedChildList()
    {
        SummManagerFixture f;
        // Neither the ids nor the child list are in ascending order, and the parent comes last. A
        // lookup that assumed sorted children could miss some of them.
        f.infos->add({9, 7, 3, 1}, {summRecord(1, {}, 10, 0), summRecord(1, {}, 10, 0), summRecord(1, {}, 10, 0),
                                    summRecord(-1, {9, 7, 3}, -2, 0)});
        f.start();
        QCOMPARE(f.summ(1).size, qint64(30));
        // Each round takes one child from 10 to 20 in size and from 0 to 5 downloaded, which ends
        // at 60 and 15. The ids are visited in an order that differs from the child list too.
        for (qint64 id : {3, 9, 7}) {
            f.infos->update(id, summRecord(1, {}, 20, 5));
            QCOMPARE(f.signalled(), (QList<QList<qint64>>{{1}}));
        }
        QCOMPARE(f.summ(1).size, qint64(60));
        QCOMPARE(f.summ(1).bytesDownloaded, qint64(15));
        f.runTime->setLiveState(3, runningAt(8));
        QCOMPARE(f.summ(1).live->downloadSpeed, qint64(8));

        // A repeated id holds the same summary in each of its places.
        f.infos->update(1, summRecord(-1, {9, 7, 3, 7}, -2, 0));
        // Four places of 20 each make 80, as 7 stands in two of them. When 7 then grows to 30,
        // both places change: 20 + 30 + 20 + 30 = 100.
        QCOMPARE(f.summ(1).size, qint64(80));
        f.infos->update(7, summRecord(1, {}, 30, 0));
        QCOMPARE(f.summ(1).size, qint64(100));
    }

    // Passes skip downloads with no parent, no children and no summary: the
    // parents among them are still found, made, kept and dropped.
    void managerAmongManyLoneDownloads()
    {
        SummManagerFixture f;
        // 500 (children 501, 502) and 900 (child 901) among lone 1..1000.
        AbstractDownloadsInfosKeeper::InfosHash records;
        QList<qint64> all;
        // The parents and their children stand far apart among records that need no summary, so
        // finding them cannot depend on their being first, last or next to each other.
        for (qint64 id = 1; id <= 1000; ++id) {
            Info r = summRecord(-1, {}, 10, 1);
            if (id == 500)
                r = summRecord(-1, {501, 502}, -2, 0);
            else if (id == 501 || id == 502)
                r = summRecord(500, {}, 10, 1);
            else if (id == 900)
                r = summRecord(-1, {901}, -2, 0);
            else if (id == 901)
                r = summRecord(900, {}, 10, 1);
            records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(r));
            all.append(id);
        }
        f.infos->reset(records);
        f.start();
        QCOMPARE(f.summ(500).size, qint64(20));
        QVERIFY(f.manager->hasSummInfo(900));
        QVERIFY(!f.manager->hasSummInfo(1));

        // The start's announcement of every run-time record, a child's live state in it.
        QList<std::pair<qint64, AbstractDownloadRunTimeInfo>> runTimes;
        for (qint64 id : all) {
            AbstractDownloadRunTimeInfo rt;
            if (id == 502)
                rt.live = runningAt(40);
            runTimes.append({id, rt});
        }
        // Notifications are held back while the 1000 run-time records go in, so the manager hears
        // of them together. Only the live state of 502 alters a summary, hence one signal that
        // names 500 alone.
        f.runTime->suspendNotifications();
        for (const auto& [id, rt] : runTimes)
            f.runTime->add(id, rt);
        f.runTime->resumeNotifications();
        QCOMPARE(f.signalled(), (QList<QList<qint64>>{{500}}));
        QCOMPARE(f.summ(500).live->downloadSpeed, qint64(40));

        // A lone download that gains a child, and a parent that loses its own.
        f.infos->update(7, summRecord(-1, {8}, -2, 0));
        // The parent was updated first, when 8 was still a lone download of size 10. This second
        // update must bring the sum for 7 to 30.
        f.infos->update(8, summRecord(7, {}, 30, 3));
        QVERIFY(f.manager->hasSummInfo(7));
        QCOMPARE(f.summ(7).size, qint64(30));
        f.infos->update(900, summRecord(-1, {}, 10, 1));
        // Download 901 still names 900 as its parent, but it is the child list that decides
        // whether a summary is kept.
        QVERIFY(!f.manager->hasSummInfo(900));
        // Throws away the signals of the updates above, so that the check after the reset sees
        // only what the reset emitted.
        f.signalled();

        // A reset where the parents became lone downloads drops their summaries.
        AbstractDownloadsInfosKeeper::InfosHash lone;
        for (qint64 id : all)
            lone.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(summRecord(-1, {}, 10, 1)));
        f.infos->reset(lone);
        QVERIFY(!f.manager->hasSummInfo(500));
        QVERIFY(!f.manager->hasSummInfo(7));
        const QList<QList<qint64>> dropped = f.signalled();
        // Both dropped parents come in a single signal. Their order is not part of the rule, so
        // they are compared as a set; 900 is not among them because it had already lost its
        // summary.
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(QSet<qint64>(dropped[0].cbegin(), dropped[0].cend()), (QSet<qint64>{7, 500}));
    }

    // A damaged table: 1 and 2 name each other as parents.
    void managerParentCycle()
    {
        SummManagerFixture f;
        // The per-file flag gives 1 and 2 a size of 0 of their own, so only child 3 contributes to
        // the size of 1.
        f.infos->add({1, 2, 3}, {summRecord(2, {3}, -2, 0, Info::FlagPerFileCompletion),
                                 summRecord(1, {1}, -2, 0, Info::FlagPerFileCompletion), summRecord(1, {}, 10, 4)});
        f.start();
        QCOMPARE(f.summ(1).size, qint64(10));
        f.infos->update(3, summRecord(1, {}, 20, 6)); // returns: the walk up stops
        // Exactly 20: going round the cycle must not add the same change to 1 a second time.
        QCOMPARE(f.summ(1).size, qint64(20));
        QCOMPARE(f.summ(1).bytesDownloaded, qint64(6));
        QVERIFY(f.manager->hasSummInfo(2));
        f.runTime->setLiveState(3, runningAt(3));
        QCOMPARE(f.summ(1).live->downloadSpeed, qint64(3));
    }

    // A parent's summary kept by differences equals the sum of every child
    // added in order, after any run of child changes, adds and removals.
    void managerSummaryMatchesFullSum()
    {
        // A fixed seed and a plain remainder, without a library distribution, give the same draws
        // on each run of a build, so a failing step can be repeated.
        std::mt19937 random(136);
        // Gives 0 to n - 1; n must be above 0, since the remainder is taken by it.
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const auto record = [&](qint64 parent, const QList<qint64>& children) {
            static const qint64 sizes[] = {-1, 100, 4096};
            const qint64 size = sizes[pick(3)];
            // With a known size the amount runs from 0 up to and including the full size, thanks
            // to the + 1; with an unknown one it is 0 to 49.
            Info r = summRecord(parent, children, size, size == -1 ? pick(50) : pick(int(size) + 1));
            // A record with children keeps no file, so the sizes in the parent's sum come from the
            // children.
            if (!children.isEmpty())
                r.files.clear();
            else if (pick(2))
                r.files[0].flags |= AbstractDownloadFileInfo::FileCreated;
            // Drawn independently of the amount downloaded, so finished records with partial data
            // occur as well.
            if (pick(3) == 0)
                r.flags |= Info::FlagFinalDownload | Info::FlagFinished;
            if (pick(2))
                r.flags |= Info::FlagFinishedWithNoError;
            // About a quarter of the records carry an error, with only three possible times, so
            // ties are frequent and the order of the children decides which error is shown.
            if (pick(4) == 0) {
                const int code = 5 + pick(2);
                r.lastError = AbstractError(code, "HttpError", "s,1", "d" + std::to_string(pick(3)));
                r.lastErrorTime = QDateTime::fromSecsSinceEpoch(100 * (1 + pick(3))); // equal times too
            }
            r.resumeSupport = pick(3);
            if (pick(2))
                r.flags |= 0x8000; // resume support assumed
            r.tbu2c = pick(1000);
            return r;
        };
        const auto runTime = [&]() {
            AbstractDownloadRunTimeInfo rt;
            // About half of the downloads are not running and keep a default live state.
            if (pick(2)) {
                AbstractDownloadLiveState& live = rt.live.edit();
                live.running = true;
                live.stopping = pick(3) == 0;
                live.downloadSpeed = pick(1000);
                live.payloadUploadSpeed = pick(10);
                live.tasks = quint64(1) << pick(3);
                // About a third of the totals are -1, which mixes known and unknown totals for the
                // same task.
                if (pick(2))
                    live.tasksProgress.insert(AdtTransfer, {pick(100), pick(3) ? 100 : -1});
                if (pick(2))
                    live.connections.insert(QtHostAndPort(pick(2) ? "a" : "b", 80), 1 + pick(2));
            }
            rt.flags = (pick(4) == 0 ? AbstractDownloadRunTimeInfo::FlagMissingFiles : 0)
                       | (pick(2) ? AbstractDownloadRunTimeInfo::FlagAutoStartAllowed : 0)
                       | (pick(5) == 0 ? AbstractDownloadRunTimeInfo::FlagAnimated : 0);
            // Two of the four entries are empty, so about half of the downloads hold no lock, and
            // the rest split between two reasons that compete for the group's one place.
            static const char* reasons[] = {"", "", "moveFiles", "rename"};
            rt.lockReason = reasons[pick(4)];
            if (!rt.lockReason.isEmpty()) {
                rt.lockOperation.edit().running = pick(2);
                rt.lockOperation.edit().currentProgress = pick(10);
                rt.lockOperation.edit().totalProgress = pick(2) ? 10 : -1;
            }
            rt.allFilesTypes = qint64(1) << pick(4);
            return rt;
        };

        SummManagerFixture f;
        QList<qint64> children;
        qint64 nextId = 2;
        // Makes children 2 to 39 and leaves nextId at 40, from where the loop below takes ids for
        // added children.
        for (; nextId < 40; ++nextId) {
            children.append(nextId);
            f.infos->add(nextId, record(1, {}));
            f.runTime->setInfo(nextId, runTime());
        }
        children.append(7); // a repeated id counts in each of its places
        f.infos->add(1, record(-1, children));
        f.start();

        // Builds the expected summary straight from the keepers, with nothing carried over from
        // earlier steps. The parent comes first and the children follow in list order, because
        // ties between errors and the choice of lock reason depend on the order.
        const auto fullSum = [&]() {
            Summ own;
            own.updateByPersistentInfo(f.infos->info(1));
            own.updateByRunTimeInfo(f.runTime->info(1));
            // An unfinished parent decides its unfinished start flags itself. If its own flag is
            // down, the keep bit stops children from raising it; if it is up, the sum already
            // starts with it. A finished parent sets no bits, so an unfinished child can raise
            // them.
            quint64 keep = 0;
            if (!own.finished) {
                keep |= own.autoStartUnfinished ? 0 : Summ::KeepAutoStartUnfinished;
                keep |= own.startedUnfinished ? 0 : Summ::KeepStartedUnfinished;
            }
            Summ sum = own;
            sum.clearOtherStateFlags();
            for (qint64 id : std::as_const(children)) {
                Summ child;
                child.updateByPersistentInfo(f.infos->info(id));
                child.updateByRunTimeInfo(f.runTime->info(id));
                sum.add(child, keep);
            }
            return sum;
        };

        for (int step = 0; step < 1500; ++step) {
            const qint64 id = children[pick(int(children.size()))];
            // Of 20 draws, 10 change a child's record, 6 its run-time data, 1 the parent itself, 1
            // adds a child and 2 try to remove one.
            const int what = pick(20);
            if (what < 10) {
                f.infos->update(id, record(1, {}));
            } else if (what < 16) {
                f.runTime->setInfo(id, runTime());
            } else if (what == 16) {
                f.infos->update(1, record(-1, children));
                f.runTime->setInfo(1, runTime());
            } else if (what == 17) {
                // The new child exists in both keepers before the parent lists it. It goes in at a
                // random place, the + 1 allowing the very end, so it can come before older
                // children and win a tie.
                const qint64 added = nextId++;
                f.infos->add(added, record(1, {}));
                f.runTime->setInfo(added, runTime());
                children.insert(pick(int(children.size()) + 1), added);
                Info parent = f.infos->info(1);
                parent.rarelySet.edit().childrenDownloadsIds = children;
                f.infos->update(1, parent);
            } else if (children.size() > 2 && id != 7) {
                // Id 7 is left out of removals so that the repeated entry lasts for the whole run.
                // The parent's list is shortened before the child's records go, so the parent does
                // not list a record that is no longer there.
                children.removeAll(id);
                Info parent = f.infos->info(1);
                parent.rarelySet.edit().childrenDownloadsIds = children;
                f.infos->update(1, parent);
                f.infos->remove({id});
                f.runTime->forceRemove({id});
            }
            // Compared after each step, even one that changed nothing, so a failure names the
            // first step at which the kept summary drifted from the full one.
            const QString kept = describeSumm(f.summ(1)), full = describeSumm(fullSum());
            if (kept != full)
                QFAIL(qPrintable(QStringLiteral("step %1:\n kept %2\n full %3").arg(step).arg(kept, full)));
        }
    }

    // One child's change reads that child, not its siblings: a batch of n
    // links that each start, finish and stop reads about 6n children, not n x n.
    void managerChildChangeCostsOneChild()
    {
        const qint64 n = 2000;
        SummManagerFixture f;
        QList<qint64> ids, children;
        QList<Info> records;
        for (qint64 id = 2; id < n + 2; ++id) {
            ids.append(id);
            children.append(id);
            records.append(summRecord(1, {}, 4096, 0));
        }
        // The parent goes in last, into ids only; children must not contain it.
        ids.append(1);
        records.append(summRecord(-1, children, -2, 0, Info::FlagFinalDownload | Info::FlagFinished));
        f.infos->add(ids, records);
        f.start();
        // Building the sum reads each child once, 2000 in all. This count is subtracted later so
        // that only the reads caused by changes are measured.
        const qint64 atStart = f.manager->childVisits(1);
        QCOMPARE(atStart, n);

        // Each child goes through three changes: it starts, its record becomes finished with all
        // 4096 bytes, and it stops. That makes 6000 changes in all.
        for (qint64 id : std::as_const(children)) {
            f.runTime->setLiveState(id, runningAt(100));
            f.infos->update(id, summRecord(1, {}, 4096, 4096, Info::FlagFinalDownload | Info::FlagFinished));
            f.runTime->setLiveState(id, runningAt(0, false));
        }
        const qint64 visits = f.manager->childVisits(1) - atStart;
        // The limit is 16000 reads. Reading all 2000 children again on each of the 6000 changes
        // would take 12 million.
        QVERIFY2(visits <= 8 * n, qPrintable(QStringLiteral("%1 children read for %2 changes").arg(visits).arg(3 * n)));
        // The parent's own record was finished from the start, so this turns true only once the
        // last child has finished. The bytes then come to 4096 * 2000 = 8192000.
        QVERIFY(f.summ(1).finished);
        QCOMPARE(f.summ(1).bytesDownloaded, 4096 * n);
        QVERIFY(!f.summ(1).live->running);
    }
};

// Runs the tests with a core application and no GUI. The moc output is included below because the
// class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestDownloadSummInfo)
#include "tst_downloadsumminfo.moc"
