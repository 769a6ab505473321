/*
 * Checks how paths are mapped to worker threads, one for each storage, and how work done there is
 * reported back. A path leads to a thread together with a tasks performer and a files remover that
 * live in it. Callers take a task id from the counter shared through the manager, start the work
 * on one of these objects and receive the outcome as a signal of the manager. The tests therefore
 * wait in the event loop before they look at results.
 */
#include "filetestsupport.h"
#include "qtadvancedfilesremover.h"
#include "qtfileopsthreadsmanager.h"
#include "qtthreadtasksperformer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class TestFileThreads : public QObject
{
    Q_OBJECT

    static QSharedPointer<QtFileOpsThreadsManager> makeManager()
    {
        // Each manager gets a counter of its own that starts at 1, so ids do not depend on the
        // order of the tests.
        return QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false,
                                                               true);
    }

private slots:
    void threadsFollowStorages()
    {
        auto manager = makeManager();
        QTemporaryDir dir;
        // a.bin is never created: the storage is found from the path, and the file need not exist.
        const auto a = manager->threadObjects(dir.filePath("a.bin"));
        const auto b = manager->threadObjects(dir.path());
        QCOMPARE(a.thread, b.thread);
        QCOMPARE(a.tasksPerformer, b.tasksPerformer);
        QCOMPARE(a.filesRemover, b.filesRemover);
        QCOMPARE(a.thread->objectName(), QStringLiteral("File i/o thread"));
        QVERIFY(a.thread->isRunning());
        QCOMPARE(a.tasksPerformer->thread(), a.thread);
        QCOMPARE(a.filesRemover->thread(), a.thread);

        // Empty if the machine offers no second file system. The checks after this point are then
        // skipped too, including those for the empty path.
        const QString other = filetest::otherFileSystemFolder();
        if (other.isEmpty())
            QSKIP("no second file system");
        QVERIFY(manager->thread(other + "/x.bin") != a.thread);

        // A path not created yet is served where its nearest folder lives.
        QCOMPARE(manager->thread(dir.filePath("not/yet/there.bin")), a.thread);
        // No path: the thread of the empty root.
        QVERIFY(manager->thread(QString()) != a.thread);
        // Asking again gives the same thread, not a new one for each call.
        QCOMPARE(manager->thread(QString()), manager->thread(QString()));
    }

    void taskIdsStrictlyIncreaseAcrossPerformers()
    {
        auto manager = makeManager();
        QTemporaryDir dir;
        auto* p1 = manager->tasksPerformer(dir.path());
        // The empty path belongs to another thread, so the two performers are distinct and can
        // agree only through the shared counter.
        auto* p2 = manager->tasksPerformer(QString());
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i) {
            // Relies on the operands of << being evaluated from left to right, which C++17
            // guarantees. Four rounds of three calls give 1 to 12 without a gap.
            ids << manager->nextTaskId() << p1->nextTaskId() << p2->nextTaskId();
        }
        QCOMPARE(ids.first(), 1);
        for (int i = 1; i < ids.size(); ++i)
            QVERIFY2(ids[i] == ids[i - 1] + 1, qPrintable(QString::number(ids[i])));
        // Without a counter there are no ids to give out, and the result is 0.
        QCOMPARE(QtThreadTasksPerformer(nullptr).nextTaskId(), 0);
    }

    void taskRunsInStorageThreadAndReportsToManager()
    {
        auto manager = makeManager();
        QTemporaryDir dir;
        auto* performer = manager->tasksPerformer(dir.path());
        QSignalSpy finished(manager.data(), &QtFileOpsThreadsManager::filesThreadTaskFinished);
        QThread* ranIn = nullptr;
        const qint64 id = performer->nextTaskId();
        // Its address serves as a result that can be recognized when it comes back through the
        // signal.
        static int marker;
        performer->performTask(id, [&ranIn]() -> void* {
            ranIn = QThread::currentThread();
            return &marker;
        });
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.at(0).at(0).toLongLong(), id);
        QCOMPARE(finished.at(0).at(1).value<void*>(), static_cast<void*>(&marker));
        // Read only after the finished signal has arrived, when the worker is done writing it.
        QCOMPARE(ranIn, manager->thread(dir.path()));
    }

    void pausedRemovalIsAnsweredByTaskId()
    {
        auto manager = makeManager();
        QTemporaryDir dir;
        // A folder where a file is expected cannot be removed as a file.
        filetest::writeFile(dir.filePath("stuck.bin/inner"), "x");
        filetest::writeFile(dir.filePath("ok.bin"), "y");
        QSignalSpy error(manager.data(), &QtFileOpsThreadsManager::gotErrorRemovingFile);
        QSignalSpy running(manager.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning);
        const qint64 id = manager->nextTaskId();
        manager->filesRemover(dir.path())->remove(id, dir.path(), {"ok.bin", "stuck.bin"}, {});
        QVERIFY(error.wait(2000));
        QCOMPARE(error.at(0).at(1).toString(), dir.filePath("stuck.bin"));

        // The manager finds the paused task by its id alone; no path or remover is passed.
        manager->continueRemoveFiles(id, true, false);
        QTRY_COMPARE(running.size(), 2);
        QCOMPARE(running.at(1).at(1).toBool(), false);
        QVERIFY(!QFile::exists(dir.filePath("ok.bin")));

        // The task ended: answering it again reaches nobody.
        manager->abortRemoveFiles(id);
        manager->continueRemoveFiles(id, true, true);
        // Gives a stray signal the time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(running.size(), 2);
    }

    void destructionWaitsForThreads()
    {
        auto manager = makeManager();
        QTemporaryDir dir;
        // Becomes null when the thread object is deleted, which the last check uses.
        QPointer<QThread> thread = manager->thread(dir.path());
        std::atomic<bool> started{false}, done{false};
        manager->tasksPerformer(dir.path())->performTask(1, [&started, &done]() -> void* {
            started = true;
            QThread::msleep(50);
            done = true;
            return nullptr;
        });
        // Makes sure the task is under way, as otherwise the manager could be destroyed before it
        // begins.
        QTRY_VERIFY(started);
        manager.reset();
        // The task still slept when the manager was released, so done is set only if the
        // destructor waited. The task also writes to locals of this function, which must not end
        // before it.
        QVERIFY(done);
        QVERIFY(thread.isNull());
    }
};

QTEST_GUILESS_MAIN(TestFileThreads)
#include "tst_filethreads.moc"
