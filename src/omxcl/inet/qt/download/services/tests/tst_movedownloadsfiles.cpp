/*
 * Moves downloads' files between real temporary folders and compares three things that have to
 * agree afterwards: the files on disk, the folder stored in the record, and the lock on the
 * download. Records go into the infos keeper of a MoveFilesEngine, its mover takes the locks and
 * registers the move, and a stored task does the work while the event loop runs. A restart is
 * played by destroying one engine and building another on the same database file, so what the
 * second one knows has come from that file. Tests that need a move to end therefore wait with the
 * QTRY macros, while the checks made straight after a call cover what happens inside that call.
 */
#include "movefilesengine.h"
#include "processsignal.h"
#include "deanimatetestdownload.h"
#include "filetestsupport.h"
#include "testdownload.h"
#include "testlogcapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

namespace {
constexpr quint64 kMvFinal = 0x1;
// Used together with kMvFinal for the parent in mvAddFamily, 0x1 | 0x4000 = 0x4001; the children
// carry only the default 0x1 and so own no folder.
constexpr quint64 kMvOwnsFolder = 0x4000;

// Marks each name as a created file, which is what makes the mover act on it. An empty list gives
// a record that has nothing to move, as download 20 does below. Names are stored unchecked and
// relative to the folder, so a test can also record one that leads out of it.
AbstractDownloadPersistentInfo mvRecord(const QString& folder, const QStringList& created, const QString& title,
                                        quint64 flags = kMvFinal)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadsprobe");
    info.createdBy = 1;
    info.flags = flags;
    info.title = title;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    for (const QString& name : created) {
        AbstractDownloadFileInfo file;
        file.path = name;
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files.append(file);
    }
    return info;
}

// Takes the list by value, so the caller's copy keeps its order. Comparisons made through it do
// not depend on the order in which the mover or the lock manager returns ids.
QList<qint64> mvSorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A parent that owns "<folder>/Parent" and two children kept in it.
void mvAddFamily(AbstractDownloadsInfosKeeper& infos, const QString& folder)
{
    AbstractDownloadPersistentInfo parent = mvRecord(folder, {"cover.jpg"}, "Parent", kMvFinal | kMvOwnsFolder);
    // The family link is stored on both sides: the parent lists 11 and 12, and each child names
    // 10. The ids here must match those passed to add() below.
    parent.rarelySet.edit().childrenDownloadsIds = {11, 12};
    AbstractDownloadPersistentInfo big = mvRecord(folder, {"big.bin"}, "big.bin");
    big.parentDownloadId = 10;
    AbstractDownloadPersistentInfo small = mvRecord(folder, {"sub/small.bin"}, "small.bin");
    small.parentDownloadId = 10;
    // Ids and records are paired by position: 10 is the parent, 11 big.bin, 12 small.bin.
    infos.add({10, 11, 12}, {parent, big, small});
}

// Writes the same three names that mvAddFamily records; a name changed in one has to be changed in
// the other. The kill test writes its own set because it needs a large big.bin.
void mvWriteFamilyFiles(const QString& folder)
{
    filetest::writeFile(folder + "/cover.jpg", "jpeg");
    filetest::writeFile(folder + "/big.bin", "big");
    filetest::writeFile(folder + "/sub/small.bin", "small");
}

// Holds the database and the moved files in one folder that is deleted with the rig. Declare it
// before the engines of a test, so that they are destroyed first and the folder outlives their
// open database.
struct MvRig
{
    QTemporaryDir dir;
    QString database() const { return dir.filePath("db.sqlite"); }
    QString path(const QString& name) const { return dir.filePath(name); }
};
} // namespace

class TestMoveDownloadsFiles : public QObject
{
    Q_OBJECT
private slots:
    void killedMidCopyResumesAfterRestart()
    {
        // A file cannot be renamed from one file system to another, its bytes have to be copied,
        // and only a copy has a middle in which the helper can be killed.
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        MvRig rig;
        QTemporaryDir target(other + "/vlt-XXXXXX");
        const QString from = rig.path("downloads/Parent");
        // 24 MiB, so the quarter awaited below is 6 MiB and up to 18 MiB are still to be copied
        // when the kill comes.
        const QByteArray big = filetest::patternBytes(24 * 1024 * 1024, 5);
        filetest::writeFile(from + "/big.bin", big);
        filetest::writeFile(from + "/sub/small.bin", "small");
        filetest::writeFile(from + "/cover.jpg", "jpeg");
        // The source big.bin is gone once the move succeeds, so the final comparison needs a
        // second copy outside the moved folder.
        filetest::writeFile(rig.path("reference.bin"), big);
        {
            // Lives only for this block: the records are stored and the engine is gone before the
            // helper process opens the same database.
            MoveFilesEngine first(rig.database(), "seed");
            mvAddFamily(*first.infos, from);
        }

        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + "/movefilesenginehelper",
                     {rig.database(), "10", target.path(), QString::number(256 * 1024), "10"});
        QVERIFY(helper.waitForStarted());
        // Killed once a quarter of the big file is stored as copied. The bound
        // is time, not polls: a loaded machine starts the helper late.
        qint64 stored = 0;
        QByteArray helperSaid;
        QDeadlineTimer deadline(60000);
        // Ends either on enough progress or on the deadline; the check after the loop tells the
        // two apart. The counter serves only to name the connections.
        for (int i = 0; stored < big.size() / 4 && !deadline.hasExpired(); ++i) {
            helper.waitForReadyRead(50);
            // Replaced only when something was read, so silent polls keep the last line for the
            // failure message. Without trimmed() the closing newline would make the last split
            // part empty.
            if (const QByteArray out = helper.readAll(); !out.isEmpty())
                helperSaid = out.trimmed().split('\n').constLast();
            // Each pass opens its own connection, peek0, peek1 and so on, beside the helper's. It
            // sees only what the helper has committed, so the value read is one that a restart
            // would find too.
            auto peekDb =
                QSharedPointer<MultiThreadedSqlDatabaseManager>::create(rig.database(), QString("peek%1").arg(i));
            peekDb->openDatabase();
            qint64 maxId = 0;
            const auto rows = QtMoveFilesSqlTable(peekDb).readAll(&maxId);
            for (const QtMoveFilesTask& t : rows) {
                // The big file's task is known by its file list, since the parent and the small
                // child have lists of their own.
                if (t.files == QStringList{"big.bin"})
                    stored = t.currentFileBytesCopied;
            }
        }
        QVERIFY2(stored >= big.size() / 4,
                 qPrintable(QString("the copy did not progress: %1 bytes stored, the helper's last line \"%2\"")
                                .arg(stored)
                                .arg(QString::fromUtf8(helperSaid))));
        // SIGKILL cannot be caught, so the helper gets no chance to store a last position or to
        // tidy up.
        signalChild(helper, SIGKILL);
        QVERIFY(helper.waitForFinished(5000));
        // CrashExit shows that the signal ended the helper; a helper that had finished by itself
        // would report a normal exit. The source file still standing shows that its move was not
        // complete.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(from + "/big.bin"));

        // The helper was given only the target folder. The parent owns its folder, so the whole
        // family lands in a subfolder of the same name.
        const QString newFolder = target.filePath("Parent");
        {
            MoveFilesEngine next(rig.database(), "restart");
            // The moves are registered again, without a signal, and keep their confirmed locks.
            QCOMPARE(mvSorted(next.mover->registeredDownloadsIds()), (QList<qint64>{10, 11, 12}));
            // This drops locks read from the database that no owner has confirmed. All three
            // remain afterwards, so the mover had confirmed each of them by now.
            QVERIFY(QMetaObject::invokeMethod(next.locks.data(), "removeNonConfirmedLocks"));
            QCOMPARE(mvSorted(next.locks->lockedIds("moveFiles")), (QList<qint64>{10, 11, 12}));
            QVERIFY(next.mover->pendingDownloadsIdsWithFailedMove().isEmpty());

            QSignalSpy registered(next.mover.data(), &AbstractDownloadsMoveFilesManager::registered);
            next.tasks->resumeTasks();
            QTRY_VERIFY_WITH_TIMEOUT(next.mover->registeredDownloadsIds().isEmpty(), 60000);
            // The spy was attached after the moves had been registered again, so these are the
            // three ends, one for each download.
            QCOMPARE(registered.size(), 3);
            QVERIFY(next.locks->lockedIds().isEmpty());
        }
        // cmp exits with 0 only for identical files. A copy resumed at a wrong offset would leave
        // a missing, repeated or shifted stretch and fail here.
        QCOMPARE(QProcess::execute("cmp", {rig.path("reference.bin"), newFolder + "/big.bin"}), 0);
        QCOMPARE(filetest::readFile(newFolder + "/sub/small.bin"), QByteArray("small"));
        QCOMPARE(filetest::readFile(newFolder + "/cover.jpg"), QByteArray("jpeg"));
        QVERIFY(!QFileInfo::exists(from + "/big.bin"));

        // The stored records name the new folder; nothing of the move is left.
        MoveFilesEngine third(rig.database(), "third");
        for (qint64 id : {10, 11, 12})
            QCOMPARE(third.infos->info(id).destination.path, newFolder);
        // File names are relative to the destination, so a move changes the folder and leaves them
        // alone, subfolder included.
        QCOMPARE(third.infos->info(12).files.at(0).path, QString("sub/small.bin"));
        QCOMPARE(third.infos->info(10).title, QString("Parent"));
        QVERIFY(third.mover->registeredDownloadsIds().isEmpty());
        QVERIFY(third.locks->lockedIds().isEmpty());
        // Counts the rows in the table itself, so that the answer does not depend on what the
        // mover chose to register.
        auto [q, ok] = third.database->createQuery("SELECT COUNT(*) FROM moveDownloadsFilesTasks");
        QVERIFY(ok && q.exec() && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // One refused lock cancels the whole move; a lock granted later to the
    // dropped request is given back at once.
    void refusedChildLockCancelsTheMove()
    {
        MvRig rig;
        const QString from = rig.path("downloads/Parent");
        mvWriteFamilyFiles(from);
        // The parent is live and running: its full lock waits for it to stop.
        QSharedPointer<AbstractDownloadsPack> pack;
        // The callback needs the pack, but the pack comes from the engine being built. It captures
        // the variable by reference, and the next statement fills it; until then pack.data() is
        // null. The variable is declared before the engine so that it outlives the callback.
        MoveFilesEngine engine(rig.database(), "refused",
                               [&pack](qint64 id) { return deanimateTestDownload(pack.data(), id); });
        pack = engine.pack;
        mvAddFamily(*engine.infos, from);
        auto live = QSharedPointer<TestDownload>::create(10);
        AbstractDownloadPersistentInfo liveInfo;
        liveInfo.source.url = QUrl("test://dsd/file.bin?size=100m&from=2m&to=1m&interval=100s");
        live->setInfo(liveInfo);
        engine.pack->addDownload(live);
        live->doCommand(AdcQueryInfo);
        live->doCommand(AdcStart);
        QVERIFY(live->isRunning());
        // Taken before the move, so the request for child 12 is the one that is refused. The id is
        // kept to prove later that this very lock survived.
        const qint64 foreignLock = engine.locks->lock(12, "renameFiles", false);

        QSignalSpy registered(engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered);
        engine.mover->moveFiles(10, rig.path("elsewhere"), true);
        // Refused at once for the child; the parent's lock is granted and waits for its stop.
        QVERIFY(engine.locks->isLocked(10) && engine.pack->download(10));
        QVERIFY(!engine.locks->isLocked(11));
        QTRY_VERIFY(!engine.pack->download(10));
        // Lets events already posted run, so that the late release of the parent's lock is not
        // missed by the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!engine.locks->isLocked(10));
        QVERIFY(!engine.locks->isLocked(11));
        // Cancelling may give back only the locks that the move itself took; the foreign one must
        // still be valid under its own id and reason.
        QVERIFY(engine.locks->checkLock(12, foreignLock, "renameFiles"));
        QVERIFY(registered.isEmpty());
        QVERIFY(engine.mover->registeredDownloadsIds().isEmpty());
        QCOMPARE(filetest::readFile(from + "/big.bin"), QByteArray("big"));
        QCOMPARE(engine.infos->info(11).destination.path, from);
    }

    // Tells three outcomes apart by the signals: an unusable path or unknown id never touches a
    // lock, the present folder is locked and released without being registered, and a real move is
    // registered twice, at its start and at its end.
    void destinationsThatAreNoMoveAndACaseDifferingOne()
    {
        MvRig rig;
        const QString from = rig.path("x/movies");
        filetest::writeFile(from + "/a.mkv", "movie");
        MoveFilesEngine engine(rig.database(), "case");
        engine.infos->add(1, mvRecord(from, {"a.mkv"}, "a.mkv"));
        QSignalSpy registered(engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered);
        QSignalSpy lockChanges(engine.locks.data(), &AbstractDownloadsLocksManager::lockChanged);

        TestLogCapture log;
        // An empty path, a relative one, and a relative one that resembles the real folder; each
        // is logged once, which gives the three messages counted below.
        for (const QString& bad : {QString(), QString("relative/dir"), QString("x/Movies")})
            engine.mover->moveFiles(1, bad, false);
        QCOMPARE(log.text().count("not an absolute path"), 3);
        engine.mover->moveFiles(404, rig.path("x/Movies"), false);
        QVERIFY(lockChanges.isEmpty());
        // The same folder, however written: locked and released, no record.
        for (const QString& same : {from + "/", rig.path("x/./movies")})
            engine.mover->moveFiles(1, same, false);
        // Two spellings of the same folder, each with one lock and one unlock: 2 x 2 = 4 changes.
        QCOMPARE(lockChanges.size(), 4);
        QVERIFY(registered.isEmpty() && !engine.locks->isLocked(1));

        // Differs from the present folder only in one capital letter. Where names are
        // case-sensitive that is another folder, so a comparison ignoring case would wrongly treat
        // it as no move.
        const QString upper = rig.path("x/Movies");
        engine.mover->moveFiles(1, upper, false);
        // The first signal comes from inside moveFiles(), before any event is processed; the
        // second, carrying false, comes when the move ends.
        QCOMPARE(registered.size(), 1);
        QVERIFY(engine.mover->hasMoveTask(1));
        QCOMPARE(engine.locks->lockReason(1), QString("moveFiles"));
        QTRY_COMPARE(registered.size(), 2);
        QCOMPARE(registered.at(1), (QVariantList{qint64(1), false}));
        QCOMPARE(filetest::readFile(upper + "/a.mkv"), QByteArray("movie"));
        QVERIFY(!QFileInfo::exists(from + "/a.mkv"));
        QCOMPARE(engine.infos->info(1).destination.path, upper);
        QVERIFY(!engine.locks->isLocked(1));
    }

    // The own folder's name is taken in the new place: a numbered folder, whose
    // name becomes the title when the move completes. A download without
    // created files only has its folder changed.
    void takenFolderNameGivesNumberedFolder()
    {
        MvRig rig;
        const QString from = rig.path("downloads/Parent");
        mvWriteFamilyFiles(from);
        // Occupies new/Parent with a foreign file, which must be neither overwritten nor joined by
        // the family's files.
        filetest::writeFile(rig.path("new/Parent/theirs.txt"), "theirs");
        MoveFilesEngine engine(rig.database(), "renamed");
        mvAddFamily(*engine.infos, from);
        engine.infos->add(20, mvRecord(rig.path("nothing"), {}, "nothing"));
        QSignalSpy registered(engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered);

        engine.mover->moveFiles(20, rig.path("new"), false);
        // With no files to move, start and end are both signalled inside the call, so there is
        // nothing to wait for. The record owns no folder, so its destination is "new" itself.
        QCOMPARE(registered.size(), 2);
        QCOMPARE(engine.infos->info(20).destination.path, rig.path("new"));

        engine.mover->moveFiles(10, rig.path("new"), true);
        // Two signals from download 20 and three starts make 5; the three ends bring the count to
        // 8.
        QCOMPARE(registered.size(), 5);
        QTRY_COMPARE(registered.size(), 8);
        const QString numbered = rig.path("new/Parent (1)");
        for (qint64 id : {10, 11, 12})
            QCOMPARE(engine.infos->info(id).destination.path, numbered);
        QCOMPARE(engine.infos->info(10).title, QString("Parent (1)"));
        // Only the owner of the folder takes over the numbered name; a child keeps its title.
        QCOMPARE(engine.infos->info(11).title, QString("big.bin"));
        QCOMPARE(filetest::readFile(numbered + "/sub/small.bin"), QByteArray("small"));
        QCOMPARE(filetest::readFile(rig.path("new/Parent/theirs.txt")), QByteArray("theirs"));
        QVERIFY(engine.locks->lockedIds().isEmpty());
    }

    // The files were moved but the program ended before the record followed
    // them: the next start puts the new place into it and has it written
    // while the task still stands, then the task and lock go. Rows that hold
    // neither a lock nor a task are dropped.
    void completedMoveFoundAtStartUpdatesTheRecord()
    {
        MvRig rig;
        const QString newFolder = rig.path("new");
        // Only the new place has the file, and the old folder is never created, just as after a
        // finished move.
        filetest::writeFile(newFolder + "/a.bin", "a");
        {
            MoveFilesEngine first(rig.database(), "before");
            first.infos->add(5, mvRecord(rig.path("old"), {"a.bin"}, "a"));
            first.infos->add(6, mvRecord(rig.path("old"), {"b.bin"}, "b"));
            const qint64 lockId = first.locks->lock(5, "moveFiles", true);
            QVERIFY(first.tasksStore->save(40, MoveFilesEngine::completedTask(rig.path("old"), newFolder, {"a.bin"}, {1})));
            AbstractDownloadsMoveFilesSqlTable rows(first.database);
            // The row ties download 5 to its lock and to task 40; -1 in either of these places
            // means that there is none.
            QVERIFY(rows.save(5, {lockId, 40, -1, 0}));
            // Row 6 has neither lock nor task. Row 7 names task 99, which is not in the store, and
            // has no lock. Both have to go without changing a record.
            QVERIFY(rows.save(6, {-1, -1, -1, 0}));
            QVERIFY(rows.save(7, {-1, 99, -1, 0}));
        }
        MoveFilesEngine next(rig.database(), "after");
        // Holds before any event is processed, so the record was corrected while the engine was
        // being built.
        QCOMPARE(next.infos->info(5).destination.path, newFolder);
        QCOMPARE(next.infos->info(6).destination.path, rig.path("old"));
        QList<qint64> written;
        bool taskStoodWhenWritten = false;
        connect(next.mover.data(), &AbstractDownloadsMoveFilesManager::recordMoved, this, [&](qlonglong id) {
            written.append(id);
            // Looked up inside the signal, because the order matters: if the task went first, a
            // kill in between would leave a stored record naming the old folder and nothing to
            // correct it from.
            taskStoodWhenWritten = next.tasks->hasTask(40) && next.locks->isLocked(5);
        });
        QTRY_VERIFY(!next.tasks->hasTask(40));
        QCOMPARE(written, QList<qint64>{5});
        QVERIFY(taskStoodWhenWritten);
        QVERIFY(next.mover->registeredDownloadsIds().isEmpty());
        QVERIFY(!next.locks->isLocked(5));
        qint64 greatest = 0;
        QVERIFY(AbstractDownloadsMoveFilesSqlTable(next.database).readAll(&greatest).isEmpty());
    }

    // A kill between the move's lock and its row leaves a stored lock with no
    // move: the next start releases it at once, so a new move can take the
    // download; a stored lock of another owner waits for its own confirmation.
    void moveLockWithoutItsRowIsReleasedAtStart()
    {
        MvRig rig;
        filetest::writeFile(rig.path("old") + "/a.bin", "a");
        {
            MoveFilesEngine first(rig.database(), "before");
            first.infos->add(5, mvRecord(rig.path("old"), {"a.bin"}, "a"));
            first.infos->add(6, mvRecord(rig.path("old"), {"b.bin"}, "b"));
            // lock() returns -1 when it refuses. Locks taken with true are stored, so the next
            // engine finds them again.
            QVERIFY(first.locks->lock(5, "moveFiles", true) != -1);
            QVERIFY(first.locks->lock(6, "hash", true) != -1);
        }
        MoveFilesEngine next(rig.database(), "after");
        QVERIFY(!next.locks->isLocked(5));
        QCOMPARE(next.locks->lockedIds(), QList<qint64>{6});
        QSignalSpy moving(next.mover.data(), &AbstractDownloadsMoveFilesManager::moving);
        next.mover->moveFiles(5, rig.path("new"), false);
        // Waits until the latest signal says that the move has stopped. The isEmpty() test has to
        // come first, as last() must not be called on an empty list.
        QTRY_VERIFY(!moving.isEmpty() && !moving.last().at(1).toBool());
        QVERIFY(QFile::exists(rig.path("new") + "/a.bin"));
        QCOMPARE(next.infos->info(5).destination.path, rig.path("new"));
    }

    // A record naming a file outside its folder: the task refuses it, the
    // download waits as failed, and aborting gives it back untouched.
    void nameLeavingTheFolderFailsAndAbortReleases()
    {
        MvRig rig;
        const QString from = rig.path("downloads/x");
        filetest::writeFile(from + "/a.bin", "a");
        filetest::writeFile(rig.path("downloads/outside.bin"), "outside");
        MoveFilesEngine engine(rig.database(), "outside");
        // From downloads/x the second name leads to downloads/outside.bin. That file exists, so
        // the task cannot be failing merely because a file is missing.
        engine.infos->add(3, mvRecord(from, {"a.bin", "../outside.bin"}, "x"));
        QSignalSpy failedChanged(engine.mover.data(),
                                 &AbstractDownloadsMoveFilesManager::pendingDownloadsWithFailedMoveChanged);
        QSignalSpy registered(engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered);

        engine.mover->moveFiles(3, rig.path("new"), false);
        QTRY_COMPARE(failedChanged.size(), 1);
        QCOMPARE(engine.mover->pendingDownloadsIdsWithFailedMove(), QSet<qint64>{3});
        QVERIFY(engine.mover->taskState(3).error.isError());
        // A failed move keeps its lock, so nothing else can take the download until the move is
        // aborted.
        QCOMPARE(engine.locks->lockReason(3), QString("moveFiles"));
        QCOMPARE(filetest::readFile(rig.path("downloads/outside.bin")), QByteArray("outside"));
        QVERIFY(!QFileInfo::exists(rig.path("new/outside.bin")));

        engine.mover->abortMoveFiles(3);
        // One signal for the start and one for the end brought by the abort. The failed set
        // likewise changed twice, when 3 entered it and when 3 left it.
        QCOMPARE(registered.size(), 2);
        QCOMPARE(failedChanged.size(), 2);
        QVERIFY(engine.mover->pendingDownloadsIdsWithFailedMove().isEmpty());
        QVERIFY(!engine.locks->isLocked(3));
        QCOMPARE(engine.infos->info(3).destination.path, from);
        // a.bin has a harmless name and stands first in the list, yet it was not moved either.
        QCOMPARE(filetest::readFile(from + "/a.bin"), QByteArray("a"));
    }
};

// Provides a QCoreApplication without a GUI; the QTRY waits run its events, and
// applicationDirPath() needs it to find the helper.
QTEST_GUILESS_MAIN(TestMoveDownloadsFiles)
#include "tst_movedownloadsfiles.moc"
