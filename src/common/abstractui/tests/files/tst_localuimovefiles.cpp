// Moving a download's files from the user interface over the engine's real
// keeper and move-files manager: folder checks, the room check on another
// storage, and the list of failed moves.
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "local/files/localuimovedownloadsfilesmanager.h"
#include "uilocalfilesengine.h"

#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Widened before the shift so that products stay 64-bit: 6 * kGb is 6442450944, more than a 32-bit
// integer holds.
constexpr qint64 kGb = qint64(1) << 30;

// A download whose one file, not on disk yet, claims `size` bytes.
AbstractDownloadPersistentInfo sizedRecord(const QString& folder, qint64 size)
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = QStringLiteral("downloadsprobe");
    info.createdBy = 1;
    info.flags = 0x1;
    info.title = QStringLiteral("t");
    info.destination = {DdtFolder, folder, {}};
    AbstractDownloadFileInfo file;
    file.path = QStringLiteral("big.bin");
    // Nothing is written to disk, so gigabytes can be claimed for free. Without the FileCreated
    // flag the engine has no file to carry over, and a move changes just the record.
    file.size = size;
    info.files = {file};
    return info;
}

// Puts the user interface's mover over real engine parts, with free space the test can set. The
// record's folder tells whether a move has happened; the spies collect the answers and the changes
// of the failed list.
struct MoveRig
{
    MoveRig() : ui(engine.mover, engine.space, engine.infos) {}

    // A folder on another storage than the downloads', or empty.
    QString otherStorage() const
    {
        // Two folders on one storage would skip the room check, so tests that need it are skipped
        // when this returns an empty string.
        if (!shm.isValid() || QStorageInfo(shm.path()) == QStorageInfo(source.path()))
            return {};
        return shm.path() + "/target";
    }
    QString folderOf(qint64 id) const { return engine.infos->info(id).destination.path; }
    // Ids answered with an error, or with code 0; ascending.
    QList<qint64> finishedIds(bool failed) const
    {
        QList<qint64> ids;
        for (const auto& args : finished) {
            if (args.at(1).value<AbstractError>().isError() == failed)
                ids.append(args.at(0).toLongLong());
        }
        // Answers may arrive in any order; sorting lets tests compare with a fixed list.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    AbstractError errorOf(qint64 id) const
    {
        // Gives the first answer for the id. After a failure and a successful retry that is still
        // the failure, and without any answer it is a default error object, so tests check the
        // number of answers as well.
        for (const auto& args : finished) {
            if (args.at(0).toLongLong() == id)
                return args.at(1).value<AbstractError>();
        }
        return {};
    }
    // Download 1 of 6 GB goes to the other storage, where 1 GB is free.
    void failRoomCheck(const QString& other)
    {
        // Needs a fresh rig: the wait below expects the first space question, and the download is
        // added under id 1. 6 GB against 1 GB free must end in a failed move.
        engine.space->available = kGb;
        engine.infos->add(1, sizedRecord(source.path(), 6 * kGb));
        ui.moveFiles(1, other);
        answer(1);
    }
    // Lets the space manager's thread answer.
    void answer(int questions)
    {
        // The number is the total since the rig was made, not the questions of the last call. The
        // counter rises before the space manager has its result, so a short wait follows to let
        // the result be delivered and handled.
        QTRY_COMPARE(engine.space->questions.load(), questions);
        QTest::qWait(20);
    }

    // The engine comes before the mover built from its parts, and the spies come last because they
    // attach to the mover.
    UiLocalFilesEngine engine;
    QTemporaryDir source;
    // An explicit template in /dev/shm, usually a memory file system and so a storage apart from
    // the temp folder.
    QTemporaryDir shm{QStringLiteral("/dev/shm/vlt-move-XXXXXX")};
    LocalUiMoveDownloadsFilesManager ui;
    QSignalSpy finished{&ui, &AbstractUiMoveDownloadsFilesManager::moveFinished_nonQml};
    QSignalSpy listChanged{&ui, &AbstractUiMoveDownloadsFilesManager::pendingDownloadsIdsWithFailedMoveChanged};
};

} // namespace

class TestLocalUiMoveFiles : public QObject
{
    Q_OBJECT
private slots:
    void refusedFoldersFailAtOnce_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << "rel/dir";
        QTest::newRow("up part") << "/tmp/a/../b";
        QTest::newRow("NUL") << QString("/tmp/a") + QChar(0);
        QTest::newRow("drive letter") << "C:/x";
    }
    void refusedFoldersFailAtOnce()
    {
        QFETCH(QString, folder);
        MoveRig rig;
        rig.engine.infos->add(1, sizedRecord(rig.source.path(), 10));
        rig.ui.moveFiles(1, folder);
        // Checked without a wait: the refusal has to arrive within the call itself.
        QCOMPARE(rig.finished.size(), 1);
        const AbstractError error = rig.errorOf(1);
        QCOMPARE(error.code, 7);
        QCOMPARE(error.category, std::string("GenericError"));
        QCOMPARE(rig.folderOf(1), rig.source.path());
        // The refusal comes before any work: nobody asked for free space, the record kept its
        // folder and the engine has no task.
        QCOMPARE(rig.engine.space->questions.load(), 0);
        QVERIFY(!rig.engine.mover->hasMoveTask(1));
    }

    void sameStorageGoesStraightToTheEngineOtherAsksForRoom()
    {
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        rig.engine.infos->add(1, sizedRecord(rig.source.path(), 10));
        rig.engine.infos->add(2, sizedRecord(rig.source.path(), 10));

        // A folder below the source is on the same storage, so the move needs no extra room and no
        // question is asked.
        const QString near = rig.source.path() + "/near";
        rig.ui.moveFiles(1, near);
        QTRY_COMPARE(rig.folderOf(1), near);
        QCOMPARE(rig.engine.space->questions.load(), 0);
        // Without files on disk only the record moves: a success all the same.
        QTRY_COMPARE(rig.finishedIds(false), QList<qint64>{1});

        rig.ui.moveFiles(2, other);
        // The record is untouched until the answer comes, as the move has not been handed to the
        // engine yet.
        QCOMPARE(rig.folderOf(2), rig.source.path());
        // Waiting for the answer is no failure.
        QVERIFY(rig.ui.pendingDownloadsIdsWithFailedMove().isEmpty());
        QVERIFY(rig.listChanged.isEmpty());
        // An answer for a path nobody here asked about starts nothing.
        emit rig.engine.space->bytesAvailableResult(rig.source.path() + "/elsewhere", 100 * kGb);
        QCOMPARE(rig.folderOf(2), rig.source.path());
        QCOMPARE(rig.finished.size(), 1);
        // No free space was set here, so the real number for the other storage decides, and 10
        // bytes have to fit.
        rig.answer(1);
        QTRY_COMPARE(rig.folderOf(2), other);
        QVERIFY(rig.listChanged.isEmpty());
        // For an id without a record not even the space question is asked: the count stays at 1.
        rig.ui.moveFiles(404, other);
        QTest::qWait(20);
        QCOMPARE(rig.engine.space->questions.load(), 1);
    }

    // Two moves wait for one folder's answer; each takes its room in turn.
    void roomIsSharedByTheWaitingMoves_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<int>("starting");
        // The downloads claim 6 and 5 GB. With 10 GB free, whichever goes first leaves 4 or 5 GB,
        // too little for the other. With 11 GB both fit exactly, so room equal to the need must be
        // enough. An unknown amount of -1 lets neither start.
        QTest::newRow("10 GB: one") << 10 * kGb << 1;
        QTest::newRow("11 GB: both") << 11 * kGb << 2;
        QTest::newRow("unknown: none") << qint64(-1) << 0;
    }
    void roomIsSharedByTheWaitingMoves()
    {
        QFETCH(qint64, available);
        QFETCH(int, starting);
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        rig.engine.space->available = available;
        rig.engine.infos->add(1, sizedRecord(rig.source.path(), 6 * kGb));
        rig.engine.infos->add(2, sizedRecord(rig.source.path(), 5 * kGb));
        rig.ui.moveFiles(1, other);
        rig.ui.moveFiles(2, other);
        // Both moves are requested before the event loop runs again, so they wait together. Each
        // has asked its own question, hence two.
        rig.answer(2);

        QList<qint64> started;
        QList<qint64> failed;
        for (qint64 id : {1, 2})
            (rig.folderOf(id) == other ? started : failed).append(id);
        QCOMPARE(started.size(), starting);
        QCOMPARE(rig.finishedIds(true), failed);
        // Polled, unlike the failures: a refusal for lack of room is already in, while the engine
        // may still be finishing the moves it was given.
        QTRY_COMPARE(rig.finishedIds(false), started);
        for (qint64 id : failed) {
            const AbstractError error = rig.errorOf(id);
            QCOMPARE(error.code, 8);
            QCOMPARE(error.category, std::string("QtFileError"));
            QCOMPARE(error.description, std::string("There is not enough disk space."));
        }
        QList<double> listed(failed.cbegin(), failed.cend());
        QCOMPARE(rig.ui.pendingDownloadsIdsWithFailedMove(), listed);
        // With both moves refused the list still changes just once, not once for each download.
        QCOMPARE(rig.listChanged.size(), failed.isEmpty() ? 0 : 1);
    }

    void abortedWaitingMoveIgnoresTheLateAnswer()
    {
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        // Plenty of room, so a lack of space cannot be what stops the move.
        rig.engine.space->available = 100 * kGb;
        rig.engine.infos->add(1, sizedRecord(rig.source.path(), 10));
        // Follows the engine's `registered` signal. That it stays empty shows that neither the
        // move nor its abort reached the engine's mover.
        QSignalSpy aborted(rig.engine.mover.data(), &AbstractDownloadsMoveFilesManager::registered);
        rig.ui.moveFiles(1, other);
        rig.ui.abortMove(1);
        // The question was already on its way when the move was aborted, so its answer still comes
        // and must start nothing.
        rig.answer(1);
        QVERIFY(rig.finished.isEmpty());
        QCOMPARE(rig.folderOf(1), rig.source.path());
        QVERIFY(aborted.isEmpty());
        QVERIFY(rig.ui.pendingDownloadsIdsWithFailedMove().isEmpty());
    }

    void retryRunsTheWholeFlowWithTheKeptFolder()
    {
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        rig.failRoomCheck(other);
        QCOMPARE(rig.ui.pendingDownloadsIdsWithFailedMove(), QList<double>{1});
        QCOMPARE(rig.listChanged.size(), 1);

        // 7 GB now cover the 6 GB needed, so the retry can succeed.
        rig.engine.space->available = 7 * kGb;
        rig.ui.retryFailedMove(1);
        // The retry takes the download off the list at once, before the new answer about free
        // space.
        QCOMPARE(rig.listChanged.size(), 2);
        QVERIFY(rig.ui.pendingDownloadsIdsWithFailedMove().isEmpty());
        // The second question shows that the retry checks the room again instead of relying on the
        // old answer.
        rig.answer(2);
        QTRY_COMPARE(rig.folderOf(1), other);
        QTRY_COMPARE(rig.finishedIds(false), QList<qint64>{1});
        // One failure from the first attempt and one success from the retry; the retry adds no
        // further answer.
        QCOMPARE(rig.finished.size(), 2);
    }

    // The engine's move replaces the pending one: the list drops it, a retry
    // reaches the engine instead of the abandoned folder.
    void moveStraightToTheEngineDropsThePendingMove()
    {
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        rig.failRoomCheck(other);
        QCOMPARE(rig.ui.pendingDownloadsIdsWithFailedMove(), QList<double>{1});

        const QString near = rig.source.path() + "/near";
        rig.ui.moveFiles(1, near);
        QTRY_COMPARE(rig.folderOf(1), near);
        QVERIFY(rig.ui.pendingDownloadsIdsWithFailedMove().isEmpty());
        // One change when the failed move was listed and one when the new move dropped it.
        QCOMPARE(rig.listChanged.size(), 2);
        // With this much room a retry to the abandoned folder would succeed, so a move still
        // remembered would show in the record. The count of 1 below is the question of the first,
        // failed attempt.
        rig.engine.space->available = 100 * kGb;
        rig.ui.retryFailedMove(1);
        QTest::qWait(20);
        QCOMPARE(rig.engine.space->questions.load(), 1);
        QCOMPARE(rig.folderOf(1), near);
    }

    // A download whose engine move failed and whose move here found no room
    // is listed once.
    void aDownloadFailedOnBothSidesIsListedOnce()
    {
        MoveRig rig;
        const QString other = rig.otherStorage();
        if (other.isEmpty())
            QSKIP("/dev/shm is on the temp folder's storage here");
        AbstractDownloadPersistentInfo ghost = sizedRecord(rig.source.path(), 6 * kGb);
        // Its file is recorded as made but is not on disk: the engine's move fails.
        ghost.files.first().flags = AbstractDownloadFileInfo::FileCreated;
        rig.engine.infos->add(1, ghost);
        rig.ui.moveFiles(1, rig.source.path() + "/near");
        // The first failure comes from the engine, which works on its own time, so it is waited
        // for.
        QTRY_COMPARE(rig.finished.size(), 1);
        if (!rig.engine.mover->pendingDownloadsIdsWithFailedMove().contains(1))
            QSKIP("the engine did not keep the failed move");
        QVERIFY(rig.errorOf(1).isError());
        QCOMPARE(rig.ui.pendingDownloadsIdsWithFailedMove(), QList<double>{1});

        rig.engine.space->available = kGb;
        rig.ui.moveFiles(1, other);
        // This is the first space question, although it is the second move: the one to "near"
        // stayed on the same storage and asked none.
        rig.answer(1);
        QCOMPARE(rig.finished.size(), 2);
        // The id is now held by the engine's list and by the mover's own, and the merged list must
        // not repeat it.
        QCOMPARE(rig.ui.pendingDownloadsIdsWithFailedMove(), QList<double>{1});
    }

    void callsFromAnotherThreadRunInTheObjectsThread()
    {
        MoveRig rig;
        rig.engine.infos->add(1, sizedRecord(rig.source.path(), 10));
        // A relative folder is refused without any disk work, so the answer depends on nothing but
        // the call reaching the object's thread.
        std::unique_ptr<QThread> caller(QThread::create([&rig] { rig.ui.moveFiles(1, QStringLiteral("rel")); }));
        caller->start();
        caller->wait();
        // Waiting for the thread does not run this thread's event loop, so the queued call has not
        // been handled yet. The polling comparison below runs the loop and lets it through.
        QVERIFY(rig.finished.isEmpty());
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.errorOf(1).code, 7);
    }
};

QTEST_MAIN(TestLocalUiMoveFiles)
#include "tst_localuimovefiles.moc"
