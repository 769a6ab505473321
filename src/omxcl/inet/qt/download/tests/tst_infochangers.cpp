/*
 * Checks the objects that edit download records, both those working through a manager and its
 * record keeper and those working on a single shared record. The manager tests fill a rig with
 * stored records, start it, and may animate some downloads, after which the live object holds the
 * record to look at. Each edit is then judged twice, by the record it leaves behind and by the
 * number of infoChanged signals. Refused edits must leave both untouched, and calls from a foreign
 * thread take effect once the event loop runs.
 */
#include "inet/qt/download/manager/alonedownloaddownloadinfochanger.h"
#include "inet/qt/download/manager/alonedownloadinfochanger.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "managerrig.h"

#include <QSignalSpy>
#include <QTest>
#include <thread>

namespace {

using ChgInfo = AbstractDownloadPersistentInfo;

// Files are named by index, f0, f1 and so on, so a test can tell which entry an edit touched. With
// a count of 0 the base record comes back with no file added.
ChgInfo chgRecordWithFiles(int count)
{
    ChgInfo info = ManagerRig::record();
    for (int i = 0; i < count; ++i) {
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("f%1").arg(i);
        info.files.append(file);
    }
    return info;
}

// The record of id 1 as its owner holds it: the live object when animated.
ChgInfo chgCurrent(ManagerRig& rig, qint64 id)
{
    // The result is a copy, so callers fetch it again after an edit. Reading the live record first
    // matters because an edit to an animated download is checked there.
    if (BuildingFakeDownload* d = rig.live(id))
        return d->record;
    return rig.infos->info(id);
}

} // namespace

// QTest runs initTestCase first, then the other slots. Each test builds its own records, so none
// depends on what another left behind.
class TestInfoChangers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt has to know these types by name to copy them into a queued call or a signal spy,
        // which the tests below rely on.
        qRegisterMetaType<ChgInfo>("AbstractDownloadPersistentInfo");
        qRegisterMetaType<BitFlagsUpdateMode>("BitFlagsUpdateMode");
        qRegisterMetaType<AbstractDownloadPriority>("AbstractDownloadPriority");
    }

    // The manager changer's masks, on a live and on a stored download:
    // refused masks change and emit nothing.
    void managerChangerMasks_data()
    {
        QTest::addColumn<qint64>("fields");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("accepted");
        for (bool live : {false, true}) {
            const char* where = live ? "live" : "stored";
            QTest::addRow("0x175dc %s", where) << qint64(0x175dc) << live << true;
            QTest::addRow("title %s", where) << qint64(0x100) << live << true;
            // Every refused row has at least one bit outside 0x175dc: -1 has all bits, while 0x20,
            // 0x200 and 0x8000 are each absent from it.
            QTest::addRow("-1 %s", where) << qint64(-1) << live << false;
            QTest::addRow("0x20 %s", where) << qint64(0x20) << live << false;
            QTest::addRow("0x200 %s", where) << qint64(0x200) << live << false;
            // 0x8100 joins the permitted title bit 0x100 with 0x8000. One foreign bit refuses the
            // whole update, so the title must stay as well.
            QTest::addRow("title+0x8000 %s", where) << qint64(0x8100) << live << false;
        }
    }
    void managerChangerMasks()
    {
        QFETCH(qint64, fields);
        QFETCH(bool, live);
        QFETCH(bool, accepted);
        ManagerRig rig;
        rig.store(1, chgRecordWithFiles(2));
        rig.store(2, ManagerRig::record());
        rig.parentOf(1, {2});
        rig.start();
        if (live)
            QVERIFY(rig.manager->animateDownload(1));
        DownloadsManagerDownloadInfoChanger changer(1, rig.infos, rig.manager);
        QSignalSpy changed(&changer, &AbstractDownloadInfoChanger::infoChanged);
        ChgInfo update = chgCurrent(rig, 1);
        // The update differs in four places, but the widest accepted mask lets just the title
        // through. File paths, children and uuid must survive in every row, which shows that the
        // mask decides what is written, not the differences in the record.
        update.title = "new";
        update.files[0].path = "renamed";
        update.rarelySet.edit().childrenDownloadsIds.clear();
        update.uuid = QUuid::createUuid();
        changer.updateWith(update, fields, BfumSet);
        QCOMPARE(changed.size(), accepted ? 1 : 0);
        const ChgInfo now = chgCurrent(rig, 1);
        QCOMPARE(now.title, accepted ? QString("new") : QString("t"));
        QCOMPARE(now.files[0].path, QString("f0"));
        QCOMPARE(now.rarelySet->childrenDownloadsIds, QList<qint64>{2});
        QVERIFY(now.uuid != update.uuid);
        // Paths are not this changer's: nothing, no signal.
        changer.setFilePath(0, "x", false);
        QCOMPARE(changed.size(), accepted ? 1 : 0);
        QCOMPARE(chgCurrent(rig, 1).files[0].path, QString("f0"));
        // Setting bits already set still passes and signals.
        changer.changeFlags(0x1, true);
        QCOMPARE(changed.size(), accepted ? 2 : 1);
    }

    // A download priority reaches every descendant, live or stored; file
    // priorities take a range inside the list only.
    void prioritiesReachDescendantsAndRanges()
    {
        ManagerRig rig;
        rig.store(1, chgRecordWithFiles(5));
        rig.store(2, ManagerRig::record());
        rig.store(3, ManagerRig::record());
        rig.store(4, ManagerRig::record());
        rig.store(5, ManagerRig::record());
        rig.parentOf(1, {2, 3});
        rig.parentOf(3, {4});
        rig.start();
        // Only 3 is live, so the priority has to pass from stored 1 through live 3 down to stored
        // 4.
        QVERIFY(rig.manager->animateDownload(3));
        DownloadsManagerDownloadInfoChanger changer(1, rig.infos, rig.manager);
        ChgInfo update;
        // The two 0x10 are unrelated: here it is the priority value 16, in the call below it is
        // the mask bit that selects the priority field.
        update.priority = 0x10;
        changer.updateWith(update, 0x10, BfumSet);
        for (qint64 id : {1, 2, 3, 4})
            QCOMPARE(chgCurrent(rig, id).priority, 0x10);
        // Download 5 has no parent, so it keeps the 10 it was stored with.
        QCOMPARE(chgCurrent(rig, 5).priority, 10);

        QSignalSpy changed(&changer, &AbstractDownloadInfoChanger::infoChanged);
        // Both ends of a range are inclusive and five files give indexes 0 to 4. So 2 to 5 runs
        // past the end, 3 to 2 is reversed and -1 lies before the start; each is refused whole,
        // not clipped.
        changer.setFilePriority(2, 5, DownloadPriorityHigh);
        changer.setFilePriority(3, 2, DownloadPriorityHigh);
        changer.setFilePriority(-1, 1, DownloadPriorityHigh);
        QCOMPARE(changed.size(), 0);
        changer.setFilePriority(1, 3, DownloadPriorityDoNotDownload);
        QCOMPARE(changed.size(), 1);
        QList<int> priorities;
        for (const AbstractDownloadFileInfo& f : rig.infos->info(1).files)
            priorities.append(f.priority);
        // Indexes 1, 2 and 3 drop to 0 while both neighbours keep 10, and the three writes
        // together gave one signal.
        QCOMPARE(priorities, (QList<int>{10, 0, 0, 0, 10}));
        // The same values again: nothing to write, nothing said.
        changer.setFilePriority(1, 3, DownloadPriorityDoNotDownload);
        QCOMPARE(changed.size(), 1);
    }

    // A call from another thread returns at once; the change and the signal
    // happen in the engine's thread. So does a changer handed out there.
    void callsFromAnotherThread()
    {
        ManagerRig rig;
        rig.store(1, ManagerRig::record());
        rig.store(2, ManagerRig::record());
        rig.start();
        DownloadsManagerDownloadsInfosChanger infosChanger(rig.infos, rig.manager);
        QThread* changedIn = nullptr;
        // The direct connection runs the lambda in whichever thread emits. A queued one would run
        // it in the receiver's thread and hide where the change was made.
        connect(rig.infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
                [&] { changedIn = QThread::currentThread(); }, Qt::DirectConnection);
        QSharedPointer<AbstractDownloadInfoChanger> changer;
        std::thread other([&] {
            changer = infosChanger.downloadInfoChanger(1);
            ChgInfo update;
            update.title = "from ui";
            changer->updateWith(update, 0x100, BfumSet);
        });
        // This thread handles no events while it waits, so an edit that blocked until the engine's
        // thread had done it would hang here.
        other.join();
        QCOMPARE(changer->thread(), QThread::currentThread());
        // The edit is still queued, hence the old title. The spy is attached before QTRY_COMPARE
        // starts handling events, so it cannot miss the signal.
        QCOMPARE(rig.infos->info(1).title, QString("t"));
        QSignalSpy changed(changer.data(), &AbstractDownloadInfoChanger::infoChanged);
        QTRY_COMPARE(rig.infos->info(1).title, QString("from ui"));
        QCOMPARE(changedIn, QThread::currentThread());
        QCOMPARE(changed.size(), 1);

        // Two ids with one order value do not match up, so even id 1, which has a partner, keeps
        // -1. With equal lists the values pair by position.
        infosChanger.setDownloadsOrder({1, 2}, {7});
        QCOMPARE(rig.infos->info(1).order, qint64(-1));
        infosChanger.setDownloadsOrder({1, 2}, {7, 8});
        QCOMPARE(rig.infos->info(1).order, qint64(7));
        QCOMPARE(rig.infos->info(2).order, qint64(8));
    }

    // The stand-alone changer: changes its record and forwards to the live
    // download, whose report then replaces the record; over a read-only
    // reference it ignores everything, the live download's changes too.
    void aloneChangers()
    {
        for (bool readOnly : {false, true}) {
            // The reference shares this record with the test, so edits made through the changer
            // can be read here directly, while the live download gets its own copy.
            auto record = QSharedPointer<ChgInfo>::create(chgRecordWithFiles(2));
            AbstractDownloadsInfosKeeper::InfoRef ref{record, QSharedPointer<QReadWriteLock>::create(), readOnly};
            QSharedPointer<BuildingFakeDownload> d(new BuildingFakeDownload(1), &QObject::deleteLater);
            d->record = *record;
            AloneDownloadInfoChanger changer(ref, d);
            QSignalSpy changed(&changer, &AbstractDownloadInfoChanger::infoChanged);

            changer.changeFlags(0x1, true);
            // Two files have indexes 0 and 1, so index 5 and the inclusive range 0 to 2 are both
            // out of bounds.
            changer.setFilePath(5, "x", false);
            changer.setFilePriority(0, 2, DownloadPriorityLow);
            QCOMPARE(changed.size(), 0);
            changer.setFilePath(1, "sub/name?.bin", true);
            // The slash and the question mark are dropped, not replaced, so sub/name?.bin becomes
            // subname.bin. The live download receives the cleaned name too.
            QCOMPARE(record->files[1].path, readOnly ? QString("f1") : QString("subname.bin"));
            if (!readOnly) {
                QCOMPARE(d->record.files[1].path, QString("subname.bin"));
                emit d->changed(false);
                // The path edit and the report after it give one signal between them, not two.
                QCOMPARE(changed.size(), 1);
            }
            // This title is set behind the changer's back, so it can reach the shared record only
            // through the report.
            d->record.title = "live";
            emit d->changed(true);
            QCOMPARE(changed.size(), readOnly ? 0 : 2);
            QCOMPARE(record->title, readOnly ? QString("t") : QString("live"));
        }
        // Without a live download each effective change signals at once.
        auto record = QSharedPointer<ChgInfo>::create(chgRecordWithFiles(1));
        AloneDownloadInfoChanger bare({record, QSharedPointer<QReadWriteLock>::create(), false}, nullptr);
        QSignalSpy changed(&bare, &AbstractDownloadInfoChanger::infoChanged);
        bare.changeFlags(0x20, true);
        // The bit is already set by now, so this call is silent, unlike the manager's changer,
        // which signals again for bits already set.
        bare.changeFlags(0x20, true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(record->flags & 0x20, quint64(0x20));
    }
};

// The queued calls need an application event loop but no window, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestInfoChangers)
#include "tst_infochangers.moc"
