/*
 * Tests moving sets of files as tasks that survive interruption. A worker carries out one task, by
 * rename or by copy, and the manager queues tasks, runs them one after another and writes their
 * state to a store. The in-memory store is kept by the test and not by the manager, so a test can
 * read what was saved, hook into saving, or fill in rows before a manager is made to imitate a
 * restart. The last test does this for real, killing a helper process and letting a second one
 * resume. Much of the checking concerns order: what is stored, copied and removed before what.
 */
#include "filetestsupport.h"
#include "processsignal.h"
#include "memorymovefilestasksstore.h"
#include "qtfilecopier.h"
#include "qtfileopsthreadsmanager.h"
#include "qtmovefilestaskkeeper.h"
#include "qtmovefilestaskmanager.h"
#include "qtmovefilestasksmanager.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

class TestFileMoveTasks : public QObject
{
    Q_OBJECT

    QSharedPointer<QtFileOpsThreadsManager> m_threads;
    // Outlives the managers made from it. Rows put here before makeManager() are what the new
    // manager starts with.
    QSharedPointer<MemoryMoveFilesTasksStore> m_store;
    QSharedPointer<QtMoveFilesTaskKeeper> m_keeper;

    QSharedPointer<QtMoveFilesTasksManager> makeManager()
    {
        auto m = QSharedPointer<QtMoveFilesTasksManager>::create(m_threads, m_store, m_keeper);
        // The first delay is for periodic saves of progress, the second for critical changes. At
        // 30 s the periodic save stays out of the way in these short tests, while critical changes
        // reach the store after 10 ms.
        m->setSaveDelays(30000, 10);
        return m;
    }

    // Builds a task that is past the choice of method, so a worker starts by finding the file
    // sizes. Fields not set here keep their defaults, which tests override for a partly done or
    // failed task.
    static QtMoveFilesTask readyTask(const QString& from, const QString& to, const QStringList& files, int method)
    {
        QtMoveFilesTask t;
        t.stage = QtMoveFilesTask::MethodChosen;
        t.currentRootPath = from;
        t.newRootPath = to;
        t.files = files;
        t.moveMethod = method;
        return t;
    }

private slots:
    void init()
    {
        m_threads = QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1),
                                                                     false, true);
        m_store = QSharedPointer<MemoryMoveFilesTasksStore>::create();
        m_keeper = QSharedPointer<QtMoveFilesTaskKeeper>::create();
        // The pace is a static setting that some tests change to slow their copies, so it has to
        // be put back before each test.
        QtFileCopier::setDefaultPace(QtFileCopier::DefaultChunkSize, 0);
    }

    void workerMovesByRenameAndCleansUp()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        QStringList files;
        for (int i = 0; i < 100; ++i) {
            // Spreads the files over sub0, sub1 and sub2. File i holds i bytes, so file 0 is empty
            // and the size recorded for the last one must be 99.
            files << QString("sub%1/f%2.bin").arg(i % 3).arg(i);
            filetest::writeFile(from + "/" + files.last(), QByteArray(i, 'x'));
        }
        // Occupies the place of the first file, which must then arrive as "sub0/f0 (1).bin"
        // without touching this one.
        filetest::writeFile(to + "/sub0/f0.bin", "taken");
        QtMoveFilesTaskManager worker(1, readyTask(from, to, files, QtMoveFilesTask::ByRename), m_threads);
        QSignalSpy running(&worker, &QtMoveFilesTaskManager::running);
        QSignalSpy removal(m_threads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning);
        worker.start();
        worker.start(); // one run only
        // A run emits running twice, true at its start and false at its end. A second run from the
        // repeated start() would add more.
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 5000);
        const QtMoveFilesTask t = worker.task();
        QCOMPARE(t.stage, int(QtMoveFilesTask::SizesKnown));
        QCOMPARE(t.filesSizes.size(), 100);
        QCOMPARE(t.filesSizes.at(99), 99);
        // The index is that of the next file to move, so being equal to the number of files means
        // that all are done.
        QCOMPARE(t.currentFileIndex, 100);
        QCOMPARE(t.error.code, 0);
        QCOMPARE(t.newFiles.first(), QString("sub0/f0 (1).bin")); // the clash keeps its folder
        QCOMPARE(filetest::readFile(to + "/sub0/f0.bin"), QByteArray("taken"));
        // The 100 moved files and the one that was there before.
        QCOMPARE(filetest::listTree(to).size(), 101);
        // Folder clean-up goes through the threads manager and may still be going on when the
        // worker has ended, so it is waited for separately.
        QTRY_COMPARE(removal.size(), 2);
        QVERIFY(!QFileInfo::exists(from + "/sub0")); // emptied folders went
        QVERIFY(QFileInfo::exists(from)); // not a separate location
    }

    // The run's end removes the task's row: by then the sources (or the folders
    // a rename emptied) are gone, so a kill after it leaves no second copy.
    void runEndsOnceTheSourcesAreGone_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("copy") << int(QtMoveFilesTask::ByCopy);
        QTest::newRow("rename") << int(QtMoveFilesTask::ByRename);
    }
    void runEndsOnceTheSourcesAreGone()
    {
        QFETCH(int, method);
        QTemporaryDir dir;
        const QString from = dir.filePath("from"), to = dir.filePath("to");
        // Enough files that their removal outlasts the worker's own steps.
        QStringList files;
        for (int i = 0; i < 300; ++i) {
            files << QString("sub/f%1.bin").arg(i);
            filetest::writeFile(from + "/" + files.last(), "x");
        }
        QtMoveFilesTaskManager worker(1, readyTask(from, to, files, method), m_threads);
        // Starts as true so that the test fails if the end of the run is never seen.
        bool sourcesLeftAtTheEnd = true;
        // The lambda looks at the disk while the signal is being emitted, since worker and test
        // share a thread. Checking after the wait would be too late: the removal could have
        // finished in between.
        connect(&worker, &QtMoveFilesTaskManager::running, this, [&](bool isRunning) {
            if (!isRunning)
                sourcesLeftAtTheEnd = QFileInfo::exists(from + "/sub");
        });
        QSignalSpy running(&worker, &QtMoveFilesTaskManager::running);
        worker.start();
        // 300 files: a loaded machine takes several seconds.
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 60000);
        QCOMPARE(worker.task().error.code, 0);
        QVERIFY(!sourcesLeftAtTheEnd);
        QCOMPARE(filetest::listTree(to).size(), 300);
    }

    void workerStopsAndResumesACopy()
    {
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        QTemporaryDir dir;
        QTemporaryDir target(other + "/vlt-XXXXXX");
        // 40 * 65536 + 5 is 2621445 bytes, or 41 chunks at the pace set below, so the copy still
        // has far to go after a handful of progress reports.
        const QByteArray content = filetest::patternBytes(40 * 65536 + 5);
        filetest::writeFile(dir.filePath("a/big.bin"), content);
        QtFileCopier::setDefaultPace(65536, 2);
        QtMoveFilesTask task = readyTask(dir.path(), target.path(), {"a/big.bin"}, QtMoveFilesTask::ByCopy);
        task.separateLocationMode = true;
        auto worker = QSharedPointer<QtMoveFilesTaskManager>::create(1, task, m_threads);
        QSignalSpy running(worker.data(), &QtMoveFilesTaskManager::running);
        QSignalSpy progress(worker.data(), &QtMoveFilesTaskManager::progressChanged);
        worker->start();
        QTRY_VERIFY(progress.size() > 5);
        worker->stop();
        QTRY_COMPARE(running.size(), 2);
        // This snapshot is what a store would hold: the file's index, the name it was created
        // under and the bytes copied so far. Resuming needs all three.
        task = worker->task();
        // A stop is recorded as an error, with the same code and category as an aborted copy.
        QCOMPARE(task.error.code, 4);
        QCOMPARE(task.error.category, std::string("GenericError"));
        // The index moves on only when a file is complete, so the interrupted file is still the
        // current one.
        QCOMPARE(task.currentFileIndex, 0);
        QCOMPARE(task.newFiles, QStringList{"a/big.bin"});
        QVERIFY(task.currentFileBytesCopied > 0 && task.currentFileBytesCopied < content.size());

        // A new worker, as after a restart: resumes at the recorded byte, into the recorded name.
        QtFileCopier::setDefaultPace(65536, 0);
        // Removes the mark left by the stop, so that the new worker gets a task without an error.
        task.error = AbstractError();
        QSignalSpy removal(m_threads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning);
        // Replaces the old worker, whose spies will record nothing more; the new one needs its
        // own, attached before start().
        worker = QSharedPointer<QtMoveFilesTaskManager>::create(1, task, m_threads);
        QSignalSpy progress2(worker.data(), &QtMoveFilesTaskManager::progressChanged);
        QSignalSpy running2(worker.data(), &QtMoveFilesTaskManager::running);
        worker->start();
        QTRY_COMPARE(running2.size(), 2);
        QCOMPARE(worker->task().error.code, 0);
        // Proves that the copy continued and did not start over. Stopped at 393216 bytes, for
        // example, the first report must be 458752; a copy from zero would report 65536.
        QCOMPARE(progress2.at(0).at(0).toLongLong(), task.currentFileBytesCopied + 65536);
        QVERIFY(filetest::readFile(target.filePath("a/big.bin")) == content);
        QTRY_COMPARE(removal.size(), 2);
        QVERIFY(!QFileInfo::exists(dir.filePath("a"))); // sources and the separate root are gone
    }

    void workerRefusesNamesOutsideItsRoots()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("secret.bin"), "s");
        QDir().mkpath(dir.filePath("from"));
        // Joined to the "from" folder, this name leads one level up to secret.bin, which does
        // exist, so the refusal cannot be mistaken for a missing file.
        QtMoveFilesTask task = readyTask(dir.filePath("from"), dir.filePath("to"), {"../secret.bin"},
                                         QtMoveFilesTask::ByRename);
        // With the stage already at SizesKnown the worker goes straight to moving, so the name has
        // to be refused there and not merely while sizes are collected.
        task.stage = QtMoveFilesTask::SizesKnown;
        QtMoveFilesTaskManager worker(1, task, m_threads);
        QSignalSpy running(&worker, &QtMoveFilesTaskManager::running);
        worker.start();
        // Both signals are there without any event loop: the run begins and ends inside start().
        QCOMPARE(running.size(), 2);
        QVERIFY(worker.task().error.isError());
        QVERIFY(QFile::exists(dir.filePath("secret.bin")));
        // The listing shows files and not the empty "from" folder. A single entry means the secret
        // was neither moved nor duplicated under "to".
        QCOMPARE(filetest::listTree(dir.path()), QStringList{"secret.bin"});
    }

    void newTasks()
    {
        QTemporaryDir dir;
        auto manager = makeManager();
        QSignalSpy changed(manager.data(), &QtMoveFilesTasksManager::changed);
        QSignalSpy running(manager.data(), &QtMoveFilesTasksManager::running);

        // Moving a folder onto itself is dropped: no task, no signal.
        manager->moveFiles(1, dir.path(), {"a"}, false, dir.path()); // same roots
        QCOMPARE(changed.size(), 0);
        QVERIFY(!manager->hasTask(1));

        manager->moveFiles(1, dir.filePath("x"), {}, false, dir.filePath("y")); // done from the start
        QVERIFY(manager->hasTask(1));
        QCOMPARE(manager->task(1).stage, int(QtMoveFilesTask::MethodChosen));
        QVERIFY(m_store->rows.contains(1)); // written at once
        // A second call with a known id changes nothing, so the task still points at "x" and not
        // at "p".
        manager->moveFiles(1, dir.filePath("p"), {"b"}, false, dir.filePath("q")); // id exists
        QCOMPARE(manager->task(1).currentRootPath, dir.filePath("x"));

        filetest::writeFile(dir.filePath("file.bin"), "f");
        changed.clear();
        // The parent of the wanted folder is a regular file, so creating the folder must fail. The
        // task is kept, with its error and at its first stage, so that the caller can see what
        // happened.
        manager->moveFiles(2, dir.path(), {"a"}, false, dir.filePath("file.bin/sub")); // cannot be created
        const QtMoveFilesTask failed = manager->task(2);
        QCOMPARE(failed.stage, int(QtMoveFilesTask::Created));
        QCOMPARE(failed.error.code, 2);
        QCOMPARE(failed.error.category, std::string("QtFileError"));
        QCOMPARE(changed.size(), 1);
        // The spy has listened since the manager was made. One single emission, false, belongs to
        // the failed task, which never reported a start; the empty task 1 reported no run at all.
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.at(0).at(1).toBool(), false);
        QCOMPARE(manager->nextTaskId(), 1); // ids of callers are theirs; the counter starts at 1
    }

    void moveMethodByStorage()
    {
        QTemporaryDir dir;
        auto manager = makeManager();
        QDir().mkpath(dir.filePath("a"));
        // The file list is empty, so nothing has to be moved and the chosen method can be read as
        // soon as the call returns.
        manager->moveFiles(1, dir.filePath("a"), {}, false, dir.filePath("b"));
        QCOMPARE(manager->task(1).moveMethod, int(QtMoveFilesTask::ByRename));
        // A rename works only within one file system. When the source's storage cannot be
        // determined, copying is chosen because it does not depend on that.
        manager->moveFiles(2, QString(), {}, false, dir.filePath("c")); // no valid storage
        QCOMPARE(manager->task(2).moveMethod, int(QtMoveFilesTask::ByCopy));
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        // A folder on another file system, where a rename from the first one cannot work, so the
        // method must be a copy.
        QTemporaryDir target(other + "/vlt-XXXXXX");
        manager->moveFiles(3, dir.path(), {}, false, target.path());
        QCOMPARE(manager->task(3).moveMethod, int(QtMoveFilesTask::ByCopy));
    }

    void oneTaskAtATimeAndRemoval()
    {
        QTemporaryDir dir;
        auto manager = makeManager();
        QSignalSpy running(manager.data(), &QtMoveFilesTasksManager::running);
        QSignalSpy removed(manager.data(), &QtMoveFilesTasksManager::removed);
        for (int i = 1; i <= 3; ++i) {
            filetest::writeFile(dir.filePath(QString("from%1/f.bin").arg(i)), "x");
            manager->moveFiles(i, dir.filePath(QString("from%1").arg(i)), {"f.bin"}, false,
                               dir.filePath(QString("to%1").arg(i)));
        }
        // Three tasks with a start and an end each.
        QTRY_COMPARE(running.size(), 6);
        for (int i = 0; i < 6; i += 2) {
            QCOMPARE(running.at(i).at(1).toBool(), true);
            QCOMPARE(running.at(i + 1).at(1).toBool(), false);
            // Start and end of the same id have to be neighbours. Overlapping tasks would give a
            // pair such as start 1, start 2 and fail here.
            QCOMPARE(running.at(i).at(0), running.at(i + 1).at(0)); // never two at once
        }
        const int transactions = m_store->transactions;
        // The unknown id 99 is left out and the rest are handled in ascending order, in one store
        // transaction and with one removed signal for the whole batch.
        manager->remove({3, 99, 1, 2});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(m_store->transactions, transactions + 1);
        QCOMPARE(m_store->removedIds, (QList<qint64>{1, 2, 3}));
        // When no id is known there is nothing to announce, so the count stays at 1.
        manager->remove({42});
        QCOMPARE(removed.size(), 1);
    }

    // The name a copy was created under is stored before its bytes follow,
    // and the end of its copy before its source is removed, however long the
    // delay of other critical saves: a kill then resumes that file instead of
    // numbering a second one, or of copying again from a source that is gone.
    void copiedFileNameIsStoredAtOnce()
    {
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        QTemporaryDir dir;
        QTemporaryDir target(other + "/vlt-XXXXXX");
        filetest::writeFile(dir.filePath("from/a.bin"), filetest::patternBytes(40 * 65536));
        // The clash forces a numbered name, which cannot be derived from the source name after a
        // kill. It has to be read back from the store.
        filetest::writeFile(target.filePath("to/a.bin"), "taken");
        QtFileCopier::setDefaultPace(65536, 2);
        auto manager = makeManager();
        // Critical saves are now as slow as periodic ones. A row that is up to date within this
        // test was therefore written at once and not by a timer.
        manager->setSaveDelays(30000, 30000);
        // The name is stored before the file exists: a kill between the two leaves no unnamed file.
        int namedBeforeCreated = -1;
        // Called during a save, so the check of the disk falls exactly between storing the name
        // and whatever follows. Later saves do not alter the first finding.
        m_store->onSave = [&](qint64, const QtMoveFilesTask& task) {
            if (namedBeforeCreated == -1 && !task.newFiles.isEmpty())
                namedBeforeCreated = QFileInfo::exists(target.filePath("to/a (1).bin")) ? 0 : 1;
        };
        QSignalSpy progress(manager.data(), &QtMoveFilesTasksManager::progressChanged);
        manager->moveFiles(1, dir.filePath("from"), {"a.bin"}, false, target.filePath("to"));
        QTRY_VERIFY(manager->task(1).newFiles.size() == 1);
        QCOMPARE(m_store->rows.value(1).newFiles, QStringList{"a (1).bin"});
        QCOMPARE(namedBeforeCreated, 1);
        QTRY_VERIFY(progress.size() > 3);
        // Several chunks have been reported, yet the row still says 0: reports alone do not cause
        // a write, which would otherwise happen for each chunk.
        QCOMPARE(m_store->rows.value(1).currentFileBytesCopied, 0); // progress waits for the periodic save
        // The whole file is stored as copied before its source goes.
        QTRY_VERIFY(manager->task(1).isDone());
        // Compared without a wait. The end of the copy must already be in the store when the
        // manager itself shows the task as done.
        QVERIFY(m_store->rows.value(1).isDone());
        QCOMPARE(filetest::readFile(target.filePath("to/a (1).bin")), filetest::patternBytes(40 * 65536));
    }

    // A copy stored whole before a kill that came before its sources went:
    // removing the task after the restart removes them, and only them, before
    // its row goes (the program may end right after).
    void storedWholeCopyLosesItsLeftSources()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("from/a.bin"), "a");
        filetest::writeFile(dir.filePath("from/other.bin"), "o");
        filetest::writeFile(dir.filePath("to/a.bin"), "a");
        QtMoveFilesTask done = readyTask(dir.filePath("from"), dir.filePath("to"), {"a.bin"}, QtMoveFilesTask::ByCopy);
        // Together these fields describe a finished copy: the sizes are known, the one file has
        // its new name, and index 1 equals the number of files. The sources still on the disk are
        // what the kill left behind.
        done.stage = QtMoveFilesTask::SizesKnown;
        done.filesSizes = {1};
        done.newFiles = {"a.bin"};
        done.currentFileIndex = 1;
        m_store->rows = {{3, done}};
        auto manager = makeManager();
        // The placeholder stays if the hook is never called, and then the comparison below fails.
        QStringList sourcesAtRowRemoval{"?"};
        // Lists the source folder at the moment the row is removed. If the row went first, a kill
        // in between would leave a.bin with no record that it still has to be deleted.
        m_store->onRemove = [&](qint64) { sourcesAtRowRemoval = filetest::listTree(dir.filePath("from")); };
        manager->remove({3});
        QCOMPARE(sourcesAtRowRemoval, QStringList{"other.bin"});
        // The other file was never part of the task and must survive, even though it lies in the
        // same folder.
        QCOMPARE(filetest::listTree(dir.filePath("from")), QStringList{"other.bin"});
        QCOMPARE(filetest::readFile(dir.filePath("to/a.bin")), QByteArray("a"));
        QVERIFY(!m_store->rows.contains(3));
    }

    void removingARunningCopyUndoesItsFiles()
    {
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        QTemporaryDir dir;
        QTemporaryDir target(other + "/vlt-XXXXXX");
        filetest::writeFile(dir.filePath("from/a.bin"), "small");
        filetest::writeFile(dir.filePath("from/b.bin"), filetest::patternBytes(40 * 65536));
        QtFileCopier::setDefaultPace(65536, 2);
        auto manager = makeManager();
        QSignalSpy progress(manager.data(), &QtMoveFilesTasksManager::progressChanged);
        QSignalSpy removed(manager.data(), &QtMoveFilesTasksManager::removed);
        QSignalSpy removal(m_threads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning);
        // The fourth argument marks the folders as a location of the task's own, which is why the
        // target folder itself disappears at the end and not just the files in it.
        manager->moveFiles(1, dir.filePath("from"), {"a.bin", "b.bin"}, true, target.filePath("to"));
        // Two names mean that a.bin is copied whole and b.bin has begun, so the removal has to
        // undo both a complete and a partial copy.
        QTRY_VERIFY(manager->task(1).newFiles.size() == 2 && progress.size() > 5);
        manager->remove({1});
        // remove() asks the running worker to stop and returns. The task stays until then, because
        // deleting files that are still being written could leave some behind.
        QCOMPARE(removed.size(), 0); // only once it stopped
        QTRY_COMPARE(removed.size(), 1);
        QTRY_COMPARE(removal.size(), 2);
        QVERIFY(!QFileInfo::exists(target.filePath("to"))); // copies and the separate root went
        // The source of a.bin is still there although its copy was complete: sources are given up
        // only when the whole task is, so an undone task loses nothing.
        QCOMPARE(filetest::listTree(dir.filePath("from")), (QStringList{"a.bin", "b.bin"}));
    }

    void restartPrefersStartedTasks()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("f5/a.bin"), "5");
        filetest::writeFile(dir.filePath("f7/a.bin"), "7");
        filetest::writeFile(dir.filePath("f7/b.bin"), "7");
        QtMoveFilesTask five = readyTask(dir.filePath("f5"), dir.filePath("t5"), {"a.bin"}, 0);
        QtMoveFilesTask seven = readyTask(dir.filePath("f7"), dir.filePath("t7"), {"a.bin", "b.bin"}, 0);
        filetest::writeFile(dir.filePath("f6/a.bin"), "6");
        QtMoveFilesTask failed = readyTask(dir.filePath("f6"), dir.filePath("t6"), {"a.bin"}, 0);
        // A stored error keeps the task out of resumeTasks(); it runs again only through
        // retryFailedTask().
        failed.error = AbstractError(5, "QtFileError", "x");
        // Task 7 had moved its first file when the program stopped.
        QDir().mkpath(dir.filePath("t7"));
        QFile::rename(dir.filePath("f7/a.bin"), dir.filePath("t7/a.bin"));
        // The index and the recorded name agree with the rename above, so the resumed run must go
        // on with b.bin and not look for a.bin, which is gone from its source.
        seven.currentFileIndex = 1;
        seven.newFiles = {"a.bin"};
        m_store->rows = {{5, five}, {7, seven}, {6, failed}};

        auto manager = makeManager();
        // One above the highest stored id, 7, so new tasks do not collide with restored ones.
        QCOMPARE(manager->nextTaskId(), 8);
        QSignalSpy running(manager.data(), &QtMoveFilesTasksManager::running);
        manager->resumeTasks();
        QTRY_COMPARE(running.size(), 4);
        // Task 7 has a file behind it and goes first, although 5 is the lower id and has not
        // begun.
        QCOMPARE(running.at(0).at(0).toLongLong(), 7);
        QCOMPARE(running.at(2).at(0).toLongLong(), 5);
        QTest::qWait(20);
        QCOMPARE(running.size(), 4); // the failed one waits for a retry
        QVERIFY(manager->task(7).isDone());
        QCOMPARE(filetest::listTree(dir.filePath("t7")), (QStringList{"a.bin", "b.bin"}));

        manager->retryFailedTask(6);
        QTRY_COMPARE(running.size(), 6);
        QCOMPARE(manager->task(6).error.code, 0);
        // The worker's end comes before the delayed save, here 10 ms, so the row is polled and not
        // read once.
        QTRY_VERIFY(m_store->rows.value(6).isDone()); // a critical change is saved soon
    }

    void killedMidFileResumesAfterRestart()
    {
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        // A separate program expected next to the test binary. It must be a process of its own, as
        // it is going to be killed.
        const QString helper = QCoreApplication::applicationDirPath() + "/movetaskhelper";
        QTemporaryDir dir;
        QTemporaryDir target(other + "/vlt-XXXXXX");
        const QString from = dir.filePath("from");
        const QString storeFile = dir.filePath("tasks.store");
        const QByteArray big = filetest::patternBytes(24 * 1024 * 1024, 3);
        filetest::writeFile(from + "/big.bin", big);
        filetest::writeFile(from + "/sub/small.bin", "small");
        // The source is deleted by a successful move, so a second copy is kept to compare the
        // result with.
        filetest::writeFile(dir.filePath("reference.bin"), big);
        const QString chunk = QString::number(256 * 1024);

        QProcess first;
        first.start(helper, {"start", storeFile, from, target.path(), chunk, "10", "big.bin", "sub/small.bin"});
        QVERIFY(first.waitForStarted());
        // Kill once a quarter of the big file is stored as done.
        qint64 stored = 0;
        // Up to 400 rounds of 50 ms, so about 20 s of waiting at most. A quarter of 24 MiB is
        // 6291456 bytes, or 24 of the 96 chunks, which leaves plenty still to copy when the kill
        // comes.
        for (int i = 0; i < 400 && stored < big.size() / 4; ++i) {
            first.waitForReadyRead(50);
            // Empties the output, so that the next round waits for something new.
            first.readAll();
            // Reads the file afresh each time, and so sees what a restarted program would find and
            // not what the helper has in memory.
            MemoryMoveFilesTasksStore peek(storeFile);
            stored = peek.rows.value(1).currentFileBytesCopied;
        }
        QVERIFY2(stored >= big.size() / 4, "the copy did not progress");
        // SIGKILL cannot be caught, so the helper gets no chance to save or clean up; what is on
        // the disk must be enough.
        signalChild(first, SIGKILL);
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        // Read once the process is gone, so the row can no longer change and is exactly what the
        // second process starts from.
        const QtMoveFilesTask atKill = MemoryMoveFilesTasksStore(storeFile).rows.value(1);
        QCOMPARE(atKill.currentFileIndex, 0);
        QVERIFY(atKill.currentFileBytesCopied > 0 && atKill.currentFileBytesCopied < big.size());
        // The stored count may lag behind the file but must not run ahead of it, or resuming would
        // skip bytes that were never written.
        QVERIFY(QFileInfo(target.filePath("big.bin")).size() >= atKill.currentFileBytesCopied);

        QProcess second;
        second.start(helper, {"resume", storeFile, chunk, "0"});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        const QList<QByteArray> lines = second.readAllStandardOutput().split('\n');
        QVERIFY(lines.contains("done"));
        // The first report is the first chunk after the stored byte.
        const QList<QByteArray> firstProgress = lines.at(0).split(' ');
        // The third field of the line is the byte count. With 6291456 stored, the first report
        // must be 6553600; a restart from zero would give 262144.
        QCOMPARE(firstProgress.value(2).toLongLong(), atKill.currentFileBytesCopied + 256 * 1024);

        // cmp exits with 0 only if both files are identical, which covers the seam where the
        // second process took over.
        QCOMPARE(QProcess::execute("cmp", {dir.filePath("reference.bin"), target.filePath("big.bin")}), 0);
        QCOMPARE(filetest::readFile(target.filePath("sub/small.bin")), QByteArray("small"));
        QVERIFY(!QFileInfo::exists(from)); // sources and their separate folder are gone
    }
};

QTEST_GUILESS_MAIN(TestFileMoveTasks)
#include "tst_filemovetasks.moc"
