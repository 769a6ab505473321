/*
 * Runs outside programs for groups of downloads, from locking through launching to unlocking.
 * launch() stores a task and asks the locker; the answer is matched to its task, whose callback
 * then supplies the processes. Each process gets a launch id, by which the launcher's progress and
 * finish signals find their way back to the task and the download. The tasks are kept in one hash
 * used in the manager's thread, so launches, aborts and process lists from other threads are
 * queued into it. Once nothing is left to run, endTask() releases the locks and announces the end.
 */
#include "abstractdownloadprocesslaunchmanager.h"

#include "abstractbatchdownloadsfulllockerhelper.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qtapplogstream.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <algorithm>

qint64 AbstractDownloadProcessLaunchManager::DownloadProgress::current() const
{
    // Full weights of ended launches plus the estimates of those still running. A launch leaves
    // currentByLaunch when its weight enters done, so it is not counted twice.
    qint64 sum = done;
    for (qint64 v : currentByLaunch)
        sum += v;
    return sum;
}

AbstractDownloadProcessLaunchManager::AbstractDownloadProcessLaunchManager(
    QSharedPointer<AbstractDownloadsFullLocker> fullLocker, QSharedPointer<QtProcessLaunchManager> processLauncher,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent)
    , m_locker(new AbstractBatchDownloadsFullLockerHelper(std::move(fullLocker)))
    , m_processLauncher(std::move(processLauncher))
    , m_runTimeInfos(std::move(runTimeInfos))
{
    if (const auto tracker = QtQObjectsTracker::instance())
        tracker->registerObject(m_locker, "AbstractBatchDownloadsFullLockerHelper");
    if (!QMetaType::fromName("AbstractDownloadProcessLaunchManager::GetProcessesForDownloadsFn").isValid())
        qRegisterMetaType<GetProcessesForDownloadsFn>("AbstractDownloadProcessLaunchManager::GetProcessesForDownloadsFn");
    // The list type is registered under its QVector spelling, so that a lookup by that name finds
    // it.
    if (!QMetaType::fromName("QVector<AbstractDownloadProcessLaunchManager::ProcessInfosForDownload>").isValid())
        qRegisterMetaType<QList<ProcessInfosForDownload>>(
            "QVector<AbstractDownloadProcessLaunchManager::ProcessInfosForDownload>");

    connect(m_locker, &AbstractBatchDownloadsFullLockerHelper::lockFinished, this,
            &AbstractDownloadProcessLaunchManager::onLockFinished);
    connect(m_processLauncher.data(), &QtProcessLaunchManager::progress, this,
            &AbstractDownloadProcessLaunchManager::onProcessProgress);
    connect(m_processLauncher.data(), &QtProcessLaunchManager::finished, this,
            &AbstractDownloadProcessLaunchManager::onProcessFinished);
}

AbstractDownloadProcessLaunchManager::~AbstractDownloadProcessLaunchManager()
{
    // At once, not later: its end hands its single helper to the locker's
    // thread, which must still run then. Its owners release this manager
    // outside the locker's signals.
    delete m_locker;
}

int AbstractDownloadProcessLaunchManager::nextId()
{
    // fetch_add returns the value before the increment, so two threads asking at once get
    // different ids.
    return m_nextId.fetch_add(1);
}

void AbstractDownloadProcessLaunchManager::launch(int id, QList<qint64> ids, QString reason,
                                                  GetProcessesForDownloadsFn gpfn)
{
    if (ids.isEmpty() || reason.isEmpty() || !gpfn)
        return;
    // The arguments are copied into the queued call and the remaining checks run there, so the
    // caller learns nothing of a refusal when launch() returns.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id, ids, reason, gpfn] { launch(id, ids, reason, gpfn); }, Qt::QueuedConnection);
        return;
    }
    if (m_locker->isAnyLocked(ids))
        return;
    // Replacing a running task would leave its locks held by nobody.
    if (m_tasks.contains(id))
        return;
    if (!m_isRunning) {
        m_isRunning = true;
        emit running(true);
    }
    Task task;
    task.ids = ids;
    task.reason = reason;
    task.gpfn = std::move(gpfn);
    task.order = m_taskOrder++;
    m_tasks.insert(id, task);
    // Marks the task while lock() is on the stack. An answer that arrives inside the call then
    // goes to this task, even if an older one waits over the same downloads.
    m_requestingTask = id;
    m_locker->lock(ids, reason, false);
    m_requestingTask = -1;
}

int AbstractDownloadProcessLaunchManager::taskOfLockAnswer(const QList<qint64>& ids) const
{
    // The answer carries download ids but no task id, so it is matched by an equal list, in the
    // same order.
    if (m_requestingTask >= 0) {
        const auto it = m_tasks.constFind(m_requestingTask);
        if (it != m_tasks.cend() && !it->locksAnswered && it->ids == ids)
            return m_requestingTask;
    }
    int found = -1;
    quint64 order = 0;
    // A hash has no useful order, so the counter decides: of task 5 with order 2 and task 9 with
    // order 0, both waiting over the same downloads, task 9 is taken.
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (it->locksAnswered || it->ids != ids)
            continue;
        if (found < 0 || it->order < order) {
            found = it.key();
            order = it->order;
        }
    }
    return found;
}

void AbstractDownloadProcessLaunchManager::onLockFinished(QList<qint64> ids, QList<qint64> lockIds)
{
    const int id = taskOfLockAnswer(ids);
    if (id < 0)
        return;
    Task& task = m_tasks[id];
    // From here on no further lock answer can match this task, and its process list is accepted.
    task.locksAnswered = true;
    // No lock ids means nothing is held, so the task ends without an unlock.
    if (lockIds.isEmpty()) {
        endTask(id, false);
        return;
    }
    task.lockIds = lockIds;
    // The abort came while the locks were awaited. They are held now and must be given back, and
    // the callback is not asked for processes.
    if (task.aborted) {
        endTask(id, true);
        return;
    }
    QPointer<AbstractDownloadProcessLaunchManager> self(this);
    // Copied out because the callback may answer at once and end the task, which would destroy the
    // task's own function object while it runs.
    const GetProcessesForDownloadsFn gpfn = task.gpfn;
    gpfn([self, id](QList<ProcessInfosForDownload> processes) {
        if (self)
            self->buildAndLaunchProcesses(id, processes);
    });
}

void AbstractDownloadProcessLaunchManager::updateLoi(qint64 downloadId, const QString& reason,
                                                     const std::function<void(AbstractDownloadLockOperationInfo&)>& change)
{
    // The whole state is read, changed and stored again, so fields the change does not touch keep
    // their values.
    AbstractDownloadLockOperationInfo loi = m_runTimeInfos->info(downloadId).lockOperation;
    change(loi);
    m_runTimeInfos->setTaskState(downloadId, loi, reason);
}

void AbstractDownloadProcessLaunchManager::buildAndLaunchProcesses(int id, QList<ProcessInfosForDownload> processes)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id, processes] { buildAndLaunchProcesses(id, processes); }, Qt::QueuedConnection);
        return;
    }
    // Looked up by id because the call may have been queued: an answer for a task that has ended
    // is dropped.
    const auto taskIt = m_tasks.find(id);
    if (taskIt == m_tasks.end() || !taskIt->locksAnswered)
        return;
    Task& task = *taskIt;
    if (processes.isEmpty()) {
        endTask(id, true);
        return;
    }

    // Launches are collected first and started after all the bookkeeping. A progress or finish
    // signal then finds its id in the maps, and remaining already counts every process.
    QList<std::pair<int, ProcessInfo>> launches;
    for (const ProcessInfosForDownload& forDownload : processes) {
        DownloadProgress& progress = task.progressByDownload[forDownload.downloadId];
        progress.total = 0;
        qint64 sum = 0;
        for (const ProcessInfo& process : forDownload.processes) {
            const int launchId = m_processLauncher->nextId();
            launches.append({launchId, process});
            task.downloadByLaunch.insert(launchId, forDownload.downloadId);
            if (process.onFinished)
                task.onFinishedByLaunch.insert(launchId, process.onFinished);
            if (process.nonZeroExitIsError)
                task.exitCodeCheckedLaunches.insert(launchId);
            ++progress.remaining;
            // One negative weight switches progress off for the whole download: weights 30 and 70
            // give a total of 100, but 30, -1 and 70 give -1.
            if (process.weight < 0) {
                progress.total = -1;
                sum = -1;
            } else if (progress.total >= 0) {
                task.weightByLaunch.insert(launchId, process.weight);
                progress.total += process.weight;
                sum = progress.total;
            }
        }
        // No processes, or only zero weights, also end at -1, so the later tests for a positive
        // total show no progress.
        if (sum == 0)
            progress.total = -1;

        const bool hasProcesses = !forDownload.processes.isEmpty();
        const DownloadProgress shown = progress;
        const AbstractError error = forDownload.error;
        updateLoi(forDownload.downloadId, task.reason, [&](AbstractDownloadLockOperationInfo& loi) {
            // With processes the record is marked as running, and progress is written only for a
            // positive total; without any, the caller's error is shown instead.
            if (hasProcesses) {
                loi.running = true;
                if (shown.total > 0) {
                    loi.currentProgress = shown.done;
                    loi.totalProgress = shown.total;
                }
            } else {
                loi.error = error;
                loi.errorTime = QDateTime::currentDateTime();
            }
        });
    }

    // Every download came with no process, but the locks are held and must still be released.
    if (launches.isEmpty()) {
        endTask(id, true);
        return;
    }
    for (const auto& [launchId, process] : launches) {
        if (process.onLaunching)
            process.onLaunching();
        m_processLauncher->launch(launchId, process.path, process.args, process.workingDir, process.mergeChannels,
                                  process.useQueue, QtProcessLaunchManager::Sandbox(),
                                  process.maxRunningProcessesInQueue);
    }
}

int AbstractDownloadProcessLaunchManager::taskOfLaunch(int launchId) const
{
    // Ids leave downloadByLaunch when their process ends, so a signal for an ended or foreign
    // launch gives -1 and the handlers ignore it.
    for (auto it = m_tasks.cbegin(); it != m_tasks.cend(); ++it) {
        if (it->downloadByLaunch.contains(launchId))
            return it.key();
    }
    return -1;
}

void AbstractDownloadProcessLaunchManager::onProcessProgress(int id, qlonglong current, qlonglong total)
{
    const int taskId = taskOfLaunch(id);
    // A total of zero or less gives no ratio and would break the division below.
    if (taskId < 0 || total <= 0)
        return;
    Task& task = m_tasks[taskId];
    const qint64 weight = task.weightByLaunch.value(id, 0);
    if (weight <= 0)
        return;
    const qint64 downloadId = task.downloadByLaunch.value(id);
    DownloadProgress& progress = task.progressByDownload[downloadId];
    if (progress.total <= 0)
        return;
    // Replaces the launch's earlier estimate instead of adding to it. Weight 70 at 1 of 4 gives 70
    // * 1 / 4 = 17, rounded down.
    progress.currentByLaunch.insert(id, weight * current / total);
    const qint64 shown = progress.current();
    updateLoi(downloadId, task.reason, [shown](AbstractDownloadLockOperationInfo& loi) { loi.currentProgress = shown; });
}

void AbstractDownloadProcessLaunchManager::onProcessFinished(int id, AbstractError error, int exitCode)
{
    const int taskId = taskOfLaunch(id);
    if (taskId < 0)
        return;
    Task& task = m_tasks[taskId];
    // Taking the id out makes a repeated finish signal find no task, and leaves the map empty
    // after the last process.
    const qint64 downloadId = task.downloadByLaunch.take(id);
    const auto onFinished = task.onFinishedByLaunch.take(id);
    // remove() clears the mark and tells whether it was set. An error reported by the launcher is
    // kept rather than replaced by the exit code.
    if (task.exitCodeCheckedLaunches.remove(id) && !error.isError() && exitCode != 0)
        error = genericError(1, OMX_SOURCE, QStringLiteral("exit code %1").arg(exitCode).toStdString());
    DownloadProgress& progress = task.progressByDownload[downloadId];
    --progress.remaining;
    // The full weight takes the place of the estimate, also after a failure: an estimate of 17
    // goes out and 70 goes into done.
    if (progress.total > 0) {
        progress.done += task.weightByLaunch.take(id);
        progress.currentByLaunch.remove(id);
    }
    const bool failed = error.isError();
    // While other processes of the download run, an end without error or visible progress changes
    // nothing in the record, so it is not written.
    if (progress.remaining == 0 || failed || progress.total > 0) {
        const DownloadProgress shown = progress;
        updateLoi(downloadId, task.reason, [&](AbstractDownloadLockOperationInfo& loi) {
            if (shown.total > 0)
                loi.currentProgress = shown.current();
            // Concerns this download alone; the locks of all the task's downloads stay until its
            // last process has ended.
            if (shown.remaining == 0)
                loi.running = false;
            if (failed) {
                loi.error = error;
                loi.errorTime = QDateTime::currentDateTime();
            }
        });
    }
    // The callback may start or abort work of this manager: nothing of the task is used after it.
    const bool lastProcess = task.downloadByLaunch.isEmpty();
    if (onFinished)
        onFinished(taskId, error, exitCode);
    // The task ends after the callback, so hasTask() still answers true inside it unless the
    // callback changed that; hence the second look by id.
    if (lastProcess && m_tasks.contains(taskId))
        endTask(taskId, true);
}

void AbstractDownloadProcessLaunchManager::endTask(int id, bool unlock)
{
    // Taken out before the unlock and the signals, so whoever reacts to them no longer finds the
    // task and may use its id again.
    const Task task = m_tasks.take(id);
    if (unlock)
        m_locker->unlock(task.ids, task.lockIds);
    // For the last task, running(false) comes before taskFinished.
    if (m_tasks.isEmpty() && m_isRunning) {
        m_isRunning = false;
        emit running(false);
    }
    emit taskFinished(id);
}

void AbstractDownloadProcessLaunchManager::abortAll()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { abortAll(); }, Qt::QueuedConnection);
        return;
    }
    QList<int> launches;
    for (Task& task : m_tasks) {
        // A task still waiting for its locks has no launch to abort, so it is marked and ends when
        // the answer comes.
        if (!task.locksAnswered)
            task.aborted = true;
        launches += task.downloadByLaunch.keys();
    }
    // Called after the loop because finish signals change m_tasks. Tasks with launches are not
    // ended here; those signals do it.
    if (!launches.isEmpty())
        m_processLauncher->abortList(launches);
}

void AbstractDownloadProcessLaunchManager::abortForDownloads(QList<qint64> ids)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, ids] { abortForDownloads(ids); }, Qt::QueuedConnection);
        return;
    }
    // Sorted for the binary search below. Only launches of these downloads are aborted, while the
    // task's other downloads go on.
    std::sort(ids.begin(), ids.end());
    QList<int> launches;
    for (const Task& task : std::as_const(m_tasks)) {
        for (auto it = task.downloadByLaunch.cbegin(); it != task.downloadByLaunch.cend(); ++it) {
            if (std::binary_search(ids.cbegin(), ids.cend(), it.value()))
                launches.append(it.key());
        }
    }
    if (!launches.isEmpty())
        m_processLauncher->abortList(launches);
}
