/*
 * Runs a manager that locks a set of downloads, asks a function for the processes to run on each,
 * starts them and writes progress and errors into the downloads' run-time records. Real shell
 * scripts serve as the processes; most wait for a gate file, so a test decides when each one ends
 * and can look at the state in between. The checks follow a task from launch to its finished
 * signal: locks are held until the last process is over, refused launches change nothing, and an
 * abort works both before and after processes start. The last two tests cover the object that
 * holds off the program's shutdown and the release of the locker when the manager dies.
 */
#include "abstractdownloadprocesslaunchmanager.h"
#include "filetasksrig.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qtprocesslaunchmanagerappautoshutdownpreventobject.h"
#include "testscripts.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

namespace {
using Manager = AbstractDownloadProcessLaunchManager;
using Ids = QList<qint64>;

// A manager over the real locks, with scripts the test lets end by creating a file.
struct ProcessesRig
{
    // The order of the members matters: the manager is built from files and launcher, and the
    // spies from the manager. Destruction runs the other way round, so the manager goes while its
    // locker and launcher still exist.
    FileTasksRig files;
    QSharedPointer<QtProcessLaunchManager> launcher = QSharedPointer<QtProcessLaunchManager>::create(nullptr);
    Manager manager{files.fullLocker, launcher, files.runTime};
    QSignalSpy finished{&manager, &Manager::taskFinished};
    QSignalSpy running{&manager, &Manager::running};
    // Launcher ids in the order of launching, which tests use to emit progress for a chosen
    // process.
    QList<int> launches;
    QString quick;
    QString failing;

    explicit ProcessesRig(const QString& name) : files(name)
    {
        QObject::connect(launcher.data(), &QtProcessLaunchManager::launching, [this](int id) { launches << id; });
        quick = writeScript(files.dir.path(), "quick", "exit 0");
        // The shell kills itself with signal 9, so the process ends as a crash and not with an
        // ordinary exit code.
        failing = writeScript(files.dir.path(), "crash", "kill -9 $$");
    }

    // Runs until the file `gate` appears.
    Manager::ProcessInfo gated(const QString& gate, qint64 weight)
    {
        // The script looks for its gate every 20 ms, so it ends shortly after open() creates the
        // file. A gate never opened keeps it running until it is aborted.
        Manager::ProcessInfo p;
        p.path = writeScript(files.dir.path(), "wait-" + gate,
                             QString("while [ ! -e '%1' ]; do sleep 0.02; done").arg(files.path(gate)));
        p.useQueue = false;
        p.weight = weight;
        return p;
    }
    void open(const QString& gate) { QFile(files.path(gate)).open(QIODevice::WriteOnly); }

    Manager::ProcessInfo process(const QString& path, qint64 weight)
    {
        Manager::ProcessInfo p;
        p.path = path;
        p.useQueue = false;
        p.weight = weight;
        return p;
    }

    AbstractDownloadLockOperationInfo loi(qint64 id) const { return files.runTime->info(id).lockOperation; }
    bool locked(qint64 id) const { return files.fullLocker->isLocked(id); }

    // A function that hands back the given processes at once.
    static Manager::GetProcessesForDownloadsFn give(QList<Manager::ProcessInfosForDownload> list, int* calls = nullptr)
    {
        // Calls ready before returning, so once the locks are held the processes are handed over
        // without a trip through the event loop. The counter shows whether the manager asked at
        // all; it is kept by pointer and must outlive the launch.
        return [list, calls](Manager::ProcessesReadyFn ready) {
            if (calls)
                ++*calls;
            ready(list);
        };
    }
};
} // namespace

class TestProcessesForDownloads : public QObject
{
    Q_OBJECT
private slots:
    void taskOverTwoDownloadsShowsWeightsAndErrors()
    {
        ProcessesRig rig("processes-two");
        const AbstractError noFiles(5, "QtFileError", "test,1");
        QList<int> finishedCalls;
        auto first = rig.process(rig.quick, 30);
        first.onFinished = [&](int task, AbstractError e, int code) { finishedCalls << task << e.code << code; };
        const auto second = rig.gated("g1", 70);
        const int id = rig.manager.nextId();
        QCOMPARE(id, 1);
        // Download 1 gets two processes, while download 2 gets none and just an error. Both belong
        // to one task, so 2 stays locked until the processes of 1 are done.
        rig.manager.launch(id, {1, 2}, "virusCheck", ProcessesRig::give({{1, {first, second}, {}}, {2, {}, noFiles}}));
        QCOMPARE(rig.files.lockReason(1), QString("virusCheck"));
        QVERIFY(rig.locked(1) && rig.locked(2));
        QCOMPARE(rig.running.size(), 1);
        // The error of the download without processes shows at once.
        QCOMPARE(rig.loi(2).error.code, 5);
        QVERIFY(rig.loi(2).errorTime.isValid());
        QVERIFY(rig.loi(1).running);
        // The total is the sum of the weights, 30 + 70 = 100. When the first process ends, its
        // whole weight counts as done and the current value becomes 30.
        QCOMPARE(rig.loi(1).totalProgress, 100);
        QCOMPARE(rig.loi(1).currentProgress, 0);

        QTRY_COMPARE(finishedCalls, (QList<int>{id, 0, 0}));
        QCOMPARE(rig.loi(1).currentProgress, 30);
        QVERIFY(rig.loi(1).running);
        QVERIFY(rig.locked(1) && rig.locked(2));
        QVERIFY(rig.finished.isEmpty());

        rig.open("g1");
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(rig.finished.at(0).at(0).toInt(), id);
        QVERIFY(!rig.locked(1) && !rig.locked(2));
        // One signal came at the start and one at the end; the end of the first process added
        // none.
        QCOMPARE(rig.running.size(), 2);
        QVERIFY(!rig.manager.isRunning());
        // Leaves time for a second finished signal to show up, which would mean the task was ended
        // twice.
        QTest::qWait(50);
        QCOMPARE(rig.finished.size(), 1);
    }

    void weightedProgress()
    {
        ProcessesRig rig("processes-progress");
        rig.manager.launch(rig.manager.nextId(), {1, 2}, "convertFilesToMp3",
                           ProcessesRig::give({{1, {rig.gated("a", 50), rig.gated("b", 10)}, {}},
                                               {2, {rig.gated("c", 0), rig.gated("d", 0)}, {}}}));
        QTRY_COMPARE(rig.launches.size(), 4);
        emit rig.launcher->progress(rig.launches.at(0), 1, 3);
        // One third of weight 50 is 16.67, cut down to 16; the total is 50 + 10 = 60, as process b
        // has not moved yet.
        QCOMPARE(rig.loi(1).currentProgress, 16);
        QCOMPARE(rig.loi(1).totalProgress, 60);
        emit rig.launcher->progress(rig.launches.at(0), 1, 0); // no total: ignored
        QCOMPARE(rig.loi(1).currentProgress, 16);

        // Weights of 0 show no progress; only the end changes the record.
        const auto before = rig.loi(2);
        emit rig.launcher->progress(rig.launches.at(2), 1, 2);
        QVERIFY(!rig.loi(2).differsFrom(before));
        // One of the two weightless processes ends while the other runs on. The wait gives that
        // end time to arrive, and the record must still look untouched.
        rig.open("c");
        QTest::qWait(200);
        QVERIFY(!rig.loi(2).differsFrom(before));
        rig.open("d");
        QTRY_VERIFY(!rig.loi(2).running);
        QCOMPARE(rig.loi(2).totalProgress, before.totalProgress);

        rig.open("a");
        rig.open("b");
        QTRY_COMPARE(rig.finished.size(), 1);
    }

    void refusedLaunchesLeaveNoTrace()
    {
        ProcessesRig rig("processes-refused");
        int calls = 0;
        const auto give = ProcessesRig::give({{1, {rig.gated("g", 1)}, {}}}, &calls);
        // No downloads, no lock reason and no function: each of these launches is turned down
        // before anything starts. The call count of 1 checked further down belongs to the valid
        // launch alone.
        rig.manager.launch(1, {}, "virusCheck", give);
        rig.manager.launch(1, {1}, QString(), give);
        rig.manager.launch(1, {1}, "virusCheck", {});
        QVERIFY(rig.running.isEmpty());

        rig.manager.launch(7, {1}, "virusCheck", give);
        QCOMPARE(calls, 1);
        // Over a locked download, and under an id still in use.
        rig.manager.launch(8, {1}, "virusCheck", give);
        // Download 5 is free, but id 7 belongs to the running task. The refusal has to come before
        // any locking, or 5 would stay locked with no task to release it.
        rig.manager.launch(7, {5}, "virusCheck", give);
        QCOMPARE(calls, 1);
        QVERIFY(!rig.locked(5));
        QCOMPARE(rig.running.size(), 1);

        rig.open("g");
        QTRY_COMPARE(rig.finished.size(), 1);
        QVERIFY(!rig.locked(1));
        QCOMPARE(rig.finished.at(0).at(0).toInt(), 7);
    }

    void failuresReachTheRecord()
    {
        ProcessesRig rig("processes-failures");
        auto missing = rig.process(rig.files.path("no-such-program"), -1);
        // One program cannot be started and the other crashes after its start. Both ways have to
        // leave an error in their own download's record and still let the task end and unlock.
        rig.manager.launch(1, {1, 2}, "virusCheck",
                           ProcessesRig::give({{1, {missing}, {}}, {2, {rig.process(rig.failing, -1)}, {}}}));
        QTRY_COMPARE(rig.finished.size(), 1);
        QVERIFY(rig.loi(1).error.isError());
        QVERIFY(rig.loi(2).error.isError());
        QVERIFY(!rig.loi(1).running && !rig.loi(2).running);
        QVERIFY(!rig.locked(1) && !rig.locked(2));

        // An empty list ends the task at once and unlocks.
        rig.manager.launch(2, {3}, "virusCheck", ProcessesRig::give({}));
        QCOMPARE(rig.finished.size(), 2);
        QVERIFY(!rig.locked(3));
    }

    void abortAllWhileWaitingForLocksRunsNothing()
    {
        ProcessesRig rig("processes-abort");
        // Download 4 is running at the launch, so the task holds the lock but still waits before
        // it may ask for processes. The abort comes in that gap, which is why the function is
        // never called.
        const auto live = rig.files.runningDownload(4);
        int calls = 0;
        rig.manager.launch(1, {4}, "convertFilesToMp4", ProcessesRig::give({{4, {rig.process(rig.quick, 1)}, {}}}, &calls));
        QVERIFY(rig.locked(4));
        rig.manager.abortAll();
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(calls, 0);
        QVERIFY(rig.launches.isEmpty());
        QVERIFY(!rig.locked(4));
        QVERIFY(!rig.manager.isRunning());

        // Running processes are aborted and their error lands in the record.
        rig.manager.launch(2, {5, 6}, "virusCheck",
                           ProcessesRig::give({{5, {rig.gated("x", 1)}, {}}, {6, {rig.gated("y", 1)}, {}}}));
        QTRY_COMPARE(rig.launches.size(), 2);
        // Aborts the process of 6 alone. Its error shows at once, yet both downloads stay locked,
        // because the task goes on until the process of 5 has ended too.
        rig.manager.abortForDownloads({6});
        QTRY_COMPARE(rig.loi(6).error.code, 4);
        QVERIFY(rig.locked(5) && rig.locked(6));
        rig.manager.abortAll();
        QTRY_COMPARE(rig.finished.size(), 2);
        QCOMPARE(rig.loi(5).error.code, 4);
    }

    void launcherKeepsProgramFromShuttingDown()
    {
        ProcessesRig rig("processes-shutdown");
        QtProcessLaunchManagerAppAutoShutdownPreventObject prevent(rig.launcher);
        QSignalSpy changed(&prevent, &QtAppAutoShutdownPreventObject::stateChanged);
        QVERIFY(!prevent.preventsAutoShutdown());
        rig.manager.launch(1, {1}, "virusCheck", ProcessesRig::give({{1, {rig.gated("g", 1)}, {}}}));
        QTRY_VERIFY(prevent.preventsAutoShutdown());
        // One change when the process starts and, further down, one when it ends, so the state is
        // not announced again without having changed.
        QCOMPARE(changed.size(), 1);
        rig.open("g");
        QTRY_VERIFY(!prevent.preventsAutoShutdown());
        QCOMPARE(changed.size(), 2);
    }

    // The engine ends its locker's thread soon after the disk tasks' managers
    // go: a manager that dies leaves nothing for that thread to free later.
    void endingManagerReleasesTheLockerBeforeItsThreadEnds()
    {
        FileTasksRig files("processes-end");
        QThread lockerThread;
        // From here on the locker's queued calls and deferred deletions are handled in
        // lockerThread, while the manager lives and dies in the test's thread.
        files.fullLocker->moveToThread(&lockerThread);
        lockerThread.start();
        auto launcher = QSharedPointer<QtProcessLaunchManager>::create(nullptr);
        auto manager = std::make_unique<Manager>(files.fullLocker, launcher, files.runTime);
        manager.reset();
        QThread* testThread = QThread::currentThread();
        AbstractDownloadsFullLocker* locker = files.fullLocker.data();
        // An object can be moved away only from the thread it lives in, so the move runs there,
        // and the blocking call makes sure it is done before that thread quits. The lambda takes a
        // plain pointer, so it adds no owner that could upset the check at the end.
        QMetaObject::invokeMethod(locker, [locker, testThread] { locker->moveToThread(testThread); },
                                  Qt::BlockingQueuedConnection);
        lockerThread.quit();
        QVERIFY(lockerThread.wait(10000));
        // What this thread still had to free goes now, after the locker's thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A weak pointer does not keep the locker alive. If it is null after the rig's own
        // reference is dropped, the dead manager left no other owner behind.
        const QWeakPointer<AbstractDownloadsFullLocker> held = files.fullLocker;
        files.fullLocker.reset();
        QVERIFY(held.isNull());
    }
};

// The event loop this sets up is needed for the signals of the real processes and for the polling
// checks.
QTEST_GUILESS_MAIN(TestProcessesForDownloads)
#include "tst_processesfordownloads.moc"
