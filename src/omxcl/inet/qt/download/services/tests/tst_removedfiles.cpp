/*
 * Runs the files remover over real file threads and checks both what is left on disk and how the
 * work was split into tasks. Each test writes files into a temporary folder, describes them as
 * download records and passes the records to the remover in one call. The remover's running signal
 * and the thread manager's task signal, collected by the rig, then tell when the work ended and
 * how many tasks it took. Removal is asynchronous, so the disk is inspected only after the running
 * state has gone from true back to false, or while a task is held up by a question.
 */
#include "abstractdownloadsfilesremover.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Set in a record's flags, this lets the record's folder go together with its files. Without it
// only the listed files are removed and the folder stays, as with `shared` in the last test.
constexpr quint64 kRfOwnsFolder = 0x4000;

// The default parent of -1 makes a record that belongs to no other. Passing 1 makes it a child of
// record 1, whether or not that record is part of the same request.
AbstractDownloadPersistentInfo rfRecord(const QString& folder, const QStringList& created, quint64 flags = 0,
                                        qint64 parent = -1)
{
    AbstractDownloadPersistentInfo info;
    info.flags = flags;
    info.parentDownloadId = parent;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    for (const QString& name : created) {
        AbstractDownloadFileInfo file;
        // "name|tmp": a partial file known by its temporary name.
        const QStringList parts = name.split('|');
        // Splitting yields at least one part, so at(0) is valid even without a '|'. value(1) gives
        // an empty string when there is no second part: "a.mkv" has no temporary name, while
        // "b.mkv|b.mkv.vltdownload" gets both.
        file.path = parts.at(0);
        file.tmpPath = parts.value(1);
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files.append(file);
    }
    return info;
}

// The real file threads with a remover on them, reporting what ran.
struct RfRig
{
    // Members are built in this order and destroyed in reverse: the remover needs the threads, and
    // the spies need both objects to exist when they connect.
    QSharedPointer<QtFileOpsThreadsManager> threads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    AbstractDownloadsFilesRemover remover{threads};
    QSignalSpy running{&remover, &AbstractDownloadsFilesRemover::running};
    QSignalSpy tasks{threads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning};

    // The states in order of arrival. Comparing the whole list with {true, false} also catches a
    // run that flickers off and on between tasks, which a check of the last state would miss.
    QList<bool> runningStates() const
    {
        QList<bool> states;
        for (const auto& args : running)
            states.append(args.at(0).toBool());
        return states;
    }
    // Counts only the signals whose second argument is true, so a task that reports true and later
    // false counts once.
    int startedTasks() const
    {
        int n = 0;
        for (const auto& args : tasks)
            n += args.at(1).toBool() ? 1 : 0;
        return n;
    }
};
} // namespace

class TestRemovedFiles : public QObject
{
    Q_OBJECT
private slots:
    void ownerTakesItsChildrenIntoOneTask_data()
    {
        QTest::addColumn<bool>("toTrash");
        QTest::newRow("deleted") << false;
        QTest::newRow("to the trash") << true;
    }
    // Record 1 owns the folder, and records 2 and 3 are its children in the same folder. Their
    // files must be merged with the parent's: a task knowing only poster.jpg would find the other
    // three files foreign.
    void ownerTakesItsChildrenIntoOneTask()
    {
        QFETCH(bool, toTrash);
        QTemporaryDir dir;
        QTemporaryDir dataHome;
        // The trash of the desktop standard lies under XDG_DATA_HOME, so this keeps trashed files
        // out of the user's own trash and at a path the test can check. It has to be set before
        // the removal starts.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        const QString folder = dir.filePath("Movies");
        writeFile(folder + "/poster.jpg", "p");
        writeFile(folder + "/a.mkv", "a");
        writeFile(folder + "/b.mkv.vltdownload", "partial");
        writeFile(folder + "/sub/c.srt", "c");
        writeFile(dir.filePath("neighbour.txt"), "n");

        RfRig rig;
        rig.remover.removeFiles({{1, rfRecord(folder, {"poster.jpg"}, kRfOwnsFolder)},
                                 {2, rfRecord(folder, {"a.mkv", "b.mkv|b.mkv.vltdownload"}, 0, 1)},
                                 {3, rfRecord(folder, {"sub/c.srt"}, 0, 1)}},
                                toTrash);
        // Compared without waiting: the remover reports true before removeFiles returns, and false
        // only once the event loop has run.
        QCOMPARE(rig.runningStates(), QList<bool>{true});
        QTRY_COMPARE(rig.runningStates(), (QList<bool>{true, false}));
        QCOMPARE(rig.startedTasks(), 1);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(readFile(dir.filePath("neighbour.txt")), QByteArray("n"));
        // The folder lands in the trash as one item, so its inner layout survives, including sub/
        // and the partial file under its temporary name.
        const QString trashed = dataHome.filePath("Trash/files/Movies");
        QCOMPARE(QFileInfo::exists(trashed), toTrash);
        if (toTrash) {
            QCOMPARE(readFile(trashed + "/b.mkv.vltdownload"), QByteArray("partial"));
            QCOMPARE(readFile(trashed + "/sub/c.srt"), QByteArray("c"));
        }
        // The environment belongs to the whole process, so the change is undone for the tests that
        // follow.
        qunsetenv("XDG_DATA_HOME");
    }

    // The folder only goes when its owner's flag says so; extra files make the
    // remover ask first (flag 2 with flag 1).
    void ownerFolderWithForeignFileIsAskedAbout()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Album");
        writeFile(folder + "/01.mp3", "1");
        writeFile(folder + "/mine.txt", "user's");
        RfRig rig;
        QSignalSpy asked(rig.threads.data(), &QtFileOpsThreadsManager::extraneousFilesDetected);
        rig.remover.removeFiles({{7, rfRecord(folder, {"01.mp3"}, kRfOwnsFolder)}}, false);
        QTRY_COMPARE(asked.size(), 1);
        // Nothing is removed while the question is open, not even 01.mp3, which the record does
        // list.
        QVERIFY(QFileInfo::exists(folder + "/01.mp3"));
        QCOMPARE(rig.runningStates(), QList<bool>{true});
        // The signal's first argument is the task id, and it is what the answer must carry.
        // Aborting ends the task, which lets the running state drop to false.
        rig.threads->abortRemoveFiles(asked.at(0).at(0).toLongLong());
        QTRY_COMPARE(rig.runningStates(), (QList<bool>{true, false}));
        QCOMPARE(readFile(folder + "/mine.txt"), QByteArray("user's"));
    }

    // A child kept in a folder differing only in case is in another folder:
    // its names are removed there, by a task of its own. A name leading out
    // of the folder removes nothing outside.
    void childInOtherFolderGetsItsOwnTask()
    {
        QTemporaryDir dir;
        // The two paths differ only in case, so the test needs a case-sensitive file system.
        // Elsewhere they would be one folder, and the later writes would replace the earlier ones.
        const QString upper = dir.filePath("d/Movie");
        const QString lower = dir.filePath("d/movie");
        writeFile(upper + "/x.bin", "upper parent");
        writeFile(upper + "/y.bin", "upper child");
        writeFile(lower + "/y.bin", "lower child");
        writeFile(lower + "/x.bin", "not removed");
        writeFile(dir.filePath("d/outside.txt"), "outside");

        RfRig rig;
        QSignalSpy errors(rig.threads.data(), &QtFileOpsThreadsManager::gotErrorRemovingFile);
        // Answers the error so that the task can finish. The spy was connected first, so it has
        // recorded the error before the answer is given.
        connect(rig.threads.data(), &QtFileOpsThreadsManager::gotErrorRemovingFile, rig.threads.data(),
                [&rig](qint64 taskId, QString) { rig.threads->continueRemoveFiles(taskId, true, false); });
        rig.remover.removeFiles({{1, rfRecord(upper, {"x.bin", "../outside.txt"}, kRfOwnsFolder)},
                                 {2, rfRecord(upper, {"y.bin"}, 0, 1)},
                                 {3, rfRecord(lower, {"y.bin"}, 0, 1)}},
                                false);
        QTRY_COMPARE(rig.runningStates(), (QList<bool>{true, false}));
        // Three records make two tasks: 1 and 2 share the upper folder, and 3 works in the lower
        // one.
        QCOMPARE(rig.startedTasks(), 2);
        QVERIFY(!QFileInfo::exists(upper));
        QVERIFY(!QFileInfo::exists(lower + "/y.bin"));
        // The child does not own the lower folder: it stays with what it did not create.
        QCOMPARE(readFile(lower + "/x.bin"), QByteArray("not removed"));
        QCOMPARE(readFile(dir.filePath("d/outside.txt")), QByteArray("outside"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).at(1).toString().endsWith("../outside.txt"));
    }

    // Records 2 to 4 name parent 1, which is not in the request, so each is handled by its own
    // folder and flags.
    void childrenWithoutTheirParentAreTheirOwnRoots()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath("shared");
        const QString own = dir.filePath("own");
        const QString empty = dir.filePath("empty");
        writeFile(shared + "/a.bin", "a");
        writeFile(shared + "/other.bin", "other");
        writeFile(own + "/b.bin", "b");
        QVERIFY(QDir().mkpath(empty));
        // A download with data in place of a folder has no files on disk to remove.
        AbstractDownloadPersistentInfo inMemory;
        inMemory.destination.data = "bytes";

        RfRig rig;
        rig.remover.removeFiles({{2, rfRecord(shared, {"a.bin"}, 0, 1)},
                                 {3, rfRecord(own, {"b.bin"}, kRfOwnsFolder, 1)},
                                 {4, rfRecord(empty, {}, kRfOwnsFolder, 1)},
                                 {5, rfRecord(dir.filePath("never"), {}, kRfOwnsFolder)},
                                 {6, inMemory}},
                                false);
        QTRY_COMPARE(rig.runningStates(), (QList<bool>{true, false}));
        // Five records but three tasks, for 2, 3 and 4. The folder of record 5 does not exist and
        // record 6 is in memory, so neither starts one. The existing empty folder of record 4
        // still needs a task.
        QCOMPARE(rig.startedTasks(), 3);
        QVERIFY(!QFileInfo::exists(shared + "/a.bin"));
        QCOMPARE(readFile(shared + "/other.bin"), QByteArray("other"));
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(!QFileInfo::exists(empty));
    }
};

QTEST_GUILESS_MAIN(TestRemovedFiles)
#include "tst_removedfiles.moc"
