/*
 * Checks how the state of a move reaches the run-time record of its download. Two updaters stand
 * between them: one copies lock reasons from the lock manager, the other turns the mover's signals
 * and tasks into progress, running state and error in the record's lockOperation. The tests feed
 * them in three ways: with moves already stored in the database before the engine is built, with
 * mover signals emitted by hand, and with a real move of small files.
 */
#include "abstractdownloadslocksruntimeinfosupdater.h"
#include "abstractdownloadsmovefilesruntimeinfosupdater.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "movefilesengine.h"
#include "qt/db/downloads/abstractdownloadsmovefilessqltable.h"
#include "testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Loi = AbstractDownloadLockOperationInfo;

// An empty sizes list gives a task that has not measured its files, with no position and no error.
// Otherwise give three sizes, one for each of the files a, b and c.
QtMoveFilesTask threeFilesTask(const QString& root, const QList<qint64>& sizes)
{
    QtMoveFilesTask task;
    task.stage = sizes.isEmpty() ? QtMoveFilesTask::NewRootExists : QtMoveFilesTask::SizesKnown;
    task.currentRootPath = root + "/from";
    task.newRootPath = root + "/to";
    task.files = QStringList{"a", "b", "c"};
    task.newFiles = task.files;
    task.filesSizes = sizes;
    task.moveMethod = QtMoveFilesTask::ByCopy;
    if (!sizes.isEmpty()) {
        // The index counts from 0, so 2 is the third file. With sizes 10, 20 and 30 the progress
        // is 10 + 20 + 5 = 35 of 60.
        task.currentFileIndex = 2;
        task.currentFileBytesCopied = 5;
        task.error = genericError(3, "test,1");
        // A fixed time, so that the test can compare the value read back exactly.
        task.errorTime = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    }
    return task;
}

// Moves cut short by the end of the program, as a start finds them: download 7
// copied 5 bytes of its third file, 8 has not measured its files yet, and 9
// belongs to the same batch without a task of its own.
void storeInterruptedMoves(const QString& databasePath, const QString& root)
{
    auto database = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(databasePath, "moveprogress-seed");
    QVERIFY(database->openDatabase());
    // Locks are taken through the manager that stores them, so the rows below hold ids that the
    // next start can find in the same database.
    DownloadsPersistentLocksInSqlManager locks(QSharedPointer<DownloadsLocksManager>::create(), database);
    QtMoveFilesSqlTable tasks(database);
    QVERIFY(tasks.save(40, threeFilesTask(root, {10, 20, 30})));
    QVERIFY(tasks.save(41, threeFilesTask(root, {})));
    AbstractDownloadsMoveFilesSqlTable records(database);
    // Each row holds the lock id, the task id and the batch, here 1 for all three. Download 9 has
    // -1 as its task, which means none.
    QVERIFY(records.save(7, {locks.lock(7, "moveFiles", true), 40, 1, 0}));
    QVERIFY(records.save(8, {locks.lock(8, "moveFiles", true), 41, 1, 0}));
    QVERIFY(records.save(9, {locks.lock(9, "moveFiles", true), -1, 1, 0}));
}
// The engine's move objects with the two updaters of the run-time records;
// with interrupted moves stored first when asked.
struct MoveProgressRig
{
    QTemporaryDir dir;
    // The order of the members matters: the engine's initialiser takes its database path from dir,
    // and the updaters below need both the engine and runTime.
    MoveFilesEngine engine;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    // Built before the other updater, which changes a record only while its lock reason is
    // moveFiles. In the reverse order, moves found at construction could be passed over.
    AbstractDownloadsLocksRunTimeInfosUpdater lockReasons{engine.locks, runTime};
    AbstractDownloadsMoveFilesRunTimeInfosUpdater updater{engine.mover, runTime};

    MoveProgressRig(const QString& connectionName, bool interruptedMoves)
        : engine(databaseOf(dir, interruptedMoves), connectionName)
    {
    }
    // Runs while the engine is still to be built, so it is static and gets the finished dir as an
    // argument. The interrupted moves are stored, and their connection given up, before the engine
    // opens the file.
    static QString databaseOf(const QTemporaryDir& dir, bool interruptedMoves)
    {
        const QString path = dir.filePath("db.sqlite");
        if (interruptedMoves)
            storeInterruptedMoves(path, dir.path());
        return path;
    }
    // Returns a copy, which stays as it was when later signals change the record.
    Loi loi(qint64 id) const { return runTime->info(id).lockOperation; }
};
} // namespace

class TestMoveProgress : public QObject
{
    Q_OBJECT
private slots:
    void registeredMovesAreShownAtConstruction()
    {
        MoveProgressRig rig("moveprogress-start", true);
        QCOMPARE(rig.runTime->info(7).lockReason, QString("moveFiles"));
        const Loi copied = rig.loi(7);
        QCOMPARE(copied.currentProgress, 35);
        QCOMPARE(copied.totalProgress, 60);
        // The moves are only registered at this point; none has been started again.
        QVERIFY(!copied.running);
        QCOMPARE(copied.error.code, 3);
        QCOMPARE(copied.errorTime, QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        const Loi unmeasured = rig.loi(8);
        QCOMPARE(unmeasured.currentProgress, 0);
        // A total of -1 stands for unknown, because the sizes have not been measured yet.
        QCOMPARE(unmeasured.totalProgress, -1);
        const Loi noTask = rig.loi(9);
        // Without a task there is nothing left to copy, so the record shows 100 of 100.
        QCOMPARE(noTask.currentProgress, 100);
        QCOMPARE(noTask.totalProgress, 100);
        QCOMPARE(noTask.error.code, 0);
        // The time is set although the code is 0, so a valid errorTime alone does not mean that
        // there was an error.
        QVERIFY(noTask.errorTime.isValid());
    }

    // Emits the mover's signals by hand, so no file is moved and only the updater's reaction is
    // tested. The record is checked right after each emit, without waiting for events.
    void signalsChangeOnlyWhatDiffersAndOnlyUnderTheMoveLock()
    {
        MoveProgressRig rig("moveprogress-signals", true);
        const auto& runTime = rig.runTime;
        // Attached after the rig is complete, so what was written at construction is not counted.
        QSignalSpy changes(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed);
        AbstractDownloadsMoveFilesManager* mover = rig.engine.mover.data();

        emit mover->moving(9, true);
        QVERIFY(runTime->info(9).lockOperation->running);
        emit mover->progressChanged(9, 40, 80);
        QCOMPARE(runTime->info(9).lockOperation->currentProgress, 40);
        QCOMPARE(runTime->info(9).lockOperation->totalProgress, 80);
        // One change for running and one for progress. Repeating the same values must leave this
        // count at 2.
        QCOMPARE(changes.size(), 2);
        // The stored values again: nothing is written.
        emit mover->moving(9, true);
        emit mover->progressChanged(9, 40, 80);
        emit mover->registered(9, false);
        QCOMPARE(changes.size(), 2);
        // The task's error reaches the record; running and progress stay.
        emit mover->taskChanged(7);
        QCOMPARE(runTime->info(7).lockOperation->error.code, 3);
        QCOMPARE(runTime->info(7).lockOperation->currentProgress, 35);

        // Locked for another task: the record keeps what that task shows.
        runTime->setLockReason(9, "renameFiles");
        // A snapshot taken under the new reason; the four signals that follow must leave the
        // record equal to it.
        const Loi other = runTime->info(9).lockOperation;
        emit mover->moving(9, false);
        emit mover->progressChanged(9, 1, 2);
        emit mover->taskChanged(9);
        emit mover->registered(9, true);
        QVERIFY(!runTime->info(9).lockOperation->differsFrom(other));
        QCOMPARE(runTime->info(9).lockOperation->totalProgress, other.totalProgress);
    }

    // A real move of three files: while it runs the record shows it, at its end no longer running.
    void aMoveShowsItsProgressAndItsEnd()
    {
        MoveProgressRig rig("moveprogress-move", false);
        MoveFilesEngine& engine = rig.engine;
        const auto& runTime = rig.runTime;
        const QTemporaryDir& dir = rig.dir;
        AbstractDownloadPersistentInfo info;
        info.moduleUid = QStringLiteral("downloadsprobe");
        info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
        info.destination.type = DdtFolder;
        info.destination.path = dir.filePath("from");
        // Sizes of 10, 20 and 30 bytes, which make the total of 60 expected at the end.
        const QList<QByteArray> contents{QByteArray(10, 'a'), QByteArray(20, 'b'), QByteArray(30, 'c')};
        for (int i = 0; i < contents.size(); ++i) {
            AbstractDownloadFileInfo file;
            file.path = QString("f%1.bin").arg(i);
            file.size = contents.at(i).size();
            file.flags = AbstractDownloadFileInfo::FileCreated;
            info.files.append(file);
            writeFile(dir.filePath("from/" + file.path), contents.at(i));
        }
        engine.infos->add(3, info);
        QList<bool> runningSeen;
        // Declared after runningSeen and so destroyed before it, which cuts the connection while
        // the list still exists; the rig goes last.
        QObject context;
        // Running is sampled at each change because the move is already over when the waits below
        // return.
        QObject::connect(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &context,
                         [&](const QList<qint64>& ids) {
                             if (ids.contains(3))
                                 runningSeen.append(runTime->info(3).lockOperation->running);
                         });

        engine.mover->moveFiles(3, dir.filePath("to"), false);
        QTRY_VERIFY(engine.mover->registeredDownloadsIds().isEmpty());
        QTRY_VERIFY(!engine.locks->isLocked(3));
        QCOMPARE(readFile(dir.filePath("to/f2.bin")), contents.at(2));
        QVERIFY(runningSeen.contains(true));
        const Loi end = runTime->info(3).lockOperation;
        QVERIFY(!end.running);
        QCOMPARE(end.error.code, 0);
        // The task reports no progress after its last file, so only the total is sure.
        QCOMPARE(end.totalProgress, 60);
        QVERIFY(end.currentProgress >= 0 && end.currentProgress <= 60);
        // Releasing the lock clears the reason, while the figures of the finished move can still
        // be read.
        QCOMPARE(runTime->info(3).lockReason, QString());
    }
};

QTEST_GUILESS_MAIN(TestMoveProgress)
#include "tst_moveprogress.moc"
