/*
 * Queues file moves and runs them one at a time, with the keeper holding the live records and the
 * store their copy on disk. moveFiles() creates a record, prepare() makes the target folder and
 * picks rename or copy, and processTasks() hands a task to its worker. The worker's signals come
 * back to the onTask slots, which update the keeper, mark the id in m_changedTaskIds and, when a
 * run ends, look for the next task. saveTasks() writes the marked ids.
 */
#include "qtmovefilestasksmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtabstractmovefilestasksstore.h"
#include "qtadvancedfilesremover.h"
#include "qtapplogstream.h"
#include "qtfileopsthreadsmanager.h"
#include "qtmovefilestaskkeeper.h"
#include "qtmovefilestaskmanager.h"

#include <QDir>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>

QtMoveFilesTasksManager::QtMoveFilesTasksManager(QSharedPointer<QtFileOpsThreadsManager> threadsManager,
                                                 QSharedPointer<QtAbstractMoveFilesTasksStore> store,
                                                 QSharedPointer<QtMoveFilesTaskKeeper> keeper, QObject* parent)
    : QObject(parent),
      m_threadsManager(std::move(threadsManager)),
      m_keeper(std::move(keeper)),
      m_store(std::move(store)),
      m_saveTimer(new QTimer(this))
{
    // remove() posts itself by name with this argument type, and a queued call needs the type
    // known to the meta-object system.
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    qint64 maxId = 0;
    const QHash<qint64, QtMoveFilesTask> stored = m_store ? m_store->readAll(&maxId) : QHash<qint64, QtMoveFilesTask>();
    m_keeper->setTasks(stored);
    // New ids continue after the highest stored one, so they cannot collide with restored rows;
    // with no store maxId stays 0 and the first id is 1.
    m_nextTaskId = maxId + 1;
    connect(m_saveTimer, &QTimer::timeout, this, &QtMoveFilesTasksManager::saveTasks);
    // Picks up ids that were marked as changed without a save of their own, such as a non-critical
    // change.
    m_saveTimer->start(30000);
}

QtMoveFilesTasksManager::~QtMoveFilesTasksManager()
{
    saveTasks();
}

// The running periodic timer restarts with the new interval, while a critical save already
// scheduled keeps its old delay.
void QtMoveFilesTasksManager::setSaveDelays(int periodicMsec, int criticalMsec)
{
    m_saveTimer->setInterval(periodicMsec);
    m_criticalSaveDelayMsec = criticalMsec;
}

bool QtMoveFilesTasksManager::hasTask(qint64 id) const
{
    return m_keeper->contains(id);
}

QtMoveFilesTask QtMoveFilesTasksManager::task(qint64 id) const
{
    return m_keeper->task(id);
}

// Rename is chosen only when both paths resolve to the same volume, since a plain rename cannot
// cross file systems. A path that cannot be resolved gives an invalid QStorageInfo and falls back
// to copying, so the new root has to exist before this is called.
int QtMoveFilesTasksManager::chooseMoveMethod(const QString& currentRootPath, const QString& newRootPath)
{
    const QStorageInfo current(currentRootPath);
    const QStorageInfo next(newRootPath);
    return current.isValid() && next.isValid() && current == next ? QtMoveFilesTask::ByRename
                                                                  : QtMoveFilesTask::ByCopy;
}

// From another thread this only posts the request, so hasTask() may still say false right after it
// returns. A move onto the same root, or with an id already in the keeper, is dropped without a
// signal.
void QtMoveFilesTasksManager::moveFiles(qint64 id, QString currentRootPath, QStringList files,
                                        bool separateLocationMode, QString newRootPath)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "moveFiles", Qt::QueuedConnection, Q_ARG(qint64, id),
                                  Q_ARG(QString, currentRootPath), Q_ARG(QStringList, files),
                                  Q_ARG(bool, separateLocationMode), Q_ARG(QString, newRootPath));
        return;
    }
    if (currentRootPath == newRootPath || m_keeper->contains(id))
        return;
    QtMoveFilesTask task;
    task.currentRootPath = currentRootPath;
    task.files = files;
    task.separateLocationMode = separateLocationMode;
    task.newRootPath = newRootPath;
    m_keeper->setTask(id, task);

    if (!prepare(id, task)) {
        m_changedTaskIds.insert(id);
        emit changed(id);
        emit running(id, false);
        return;
    }
    // The row is on disk before any file is touched, so a run killed early still finds the task.
    m_changedTaskIds.insert(id);
    saveTasks();
    emit changed(id);
    processTasks();
}

// On failure the stage stays as it was, below MethodChosen for a new task, which is how
// retryFailedTask() knows to prepare it again.
bool QtMoveFilesTasksManager::prepare(qint64 id, QtMoveFilesTask& task)
{
    // mkpath also creates missing parents and succeeds when the folder is already there.
    if (!QDir(task.newRootPath).mkpath(QStringLiteral("."))) {
        task.error = AbstractError(2, "QtFileError", OMX_SOURCE);
        task.errorTime = QDateTime::currentDateTime();
        m_keeper->setTask(id, task);
        return false;
    }
    task.stage = QtMoveFilesTask::NewRootExists;
    m_keeper->setTask(id, task);
    task.moveMethod = chooseMoveMethod(task.currentRootPath, task.newRootPath);
    task.stage = QtMoveFilesTask::MethodChosen;
    m_keeper->setTask(id, task);
    return true;
}

void QtMoveFilesTasksManager::acquireMoveMethod(qint64 taskId)
{
    QtMoveFilesTask task = m_keeper->task(taskId);
    task.moveMethod = chooseMoveMethod(task.currentRootPath, task.newRootPath);
    task.stage = QtMoveFilesTask::MethodChosen;
    m_keeper->setTask(taskId, task);
    m_changedTaskIds.insert(taskId);
    saveTasks();
    emit changed(taskId);
    processTasks();
}

// Reuses the task's worker if there is one; a new one starts from the keeper's record as it is
// now.
QSharedPointer<QtMoveFilesTaskManager> QtMoveFilesTasksManager::worker(qint64 id)
{
    auto it = m_taskManagers.constFind(id);
    if (it != m_taskManagers.constEnd())
        return *it;
    auto* w = trackQObject(new QtMoveFilesTaskManager(id, m_keeper->task(id), m_threadsManager));
    // Deletion is deferred because the last reference can go while the worker is still emitting:
    // its running(false) leads through onTaskRunning() to remove(), which drops it from the map.
    QSharedPointer<QtMoveFilesTaskManager> shared(w, &QObject::deleteLater);
    m_taskManagers.insert(id, shared);
    connect(w, &QtMoveFilesTaskManager::changed, this, &QtMoveFilesTasksManager::onTaskChanged);
    connect(w, &QtMoveFilesTaskManager::running, this, &QtMoveFilesTasksManager::onTaskRunning);
    connect(w, &QtMoveFilesTaskManager::progressChanged, this, &QtMoveFilesTasksManager::onTaskProgressChanged);
    return shared;
}

// Asks for the sizes of each task whose method is chosen but which has not moved on, even while
// another task runs, then starts one task if the slot is free. It can be called at any time: with
// a current task it starts nothing.
void QtMoveFilesTasksManager::processTasks()
{
    // A copy, so a worker that changes its record during the loops cannot upset the iteration.
    const QHash<qint64, QtMoveFilesTask> tasks = m_keeper->tasks();
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        if (it->stage == QtMoveFilesTask::MethodChosen && !it->isFailed() && !it->isDone())
            worker(it.key())->acquireFilesSizes();
    }
    if (m_currentTaskId != -1)
        return;
    qint64 picked = -1;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        if (it->isFailed() || it->isDone())
            continue;
        // An interrupted task goes before fresh ones. With task 4 waiting and task 2 started, 2 is
        // picked in either order; with none started, the first one met wins, and hash order is not
        // id order.
        if (it->isStarted()) {
            picked = it.key();
            break;
        }
        if (picked == -1)
            picked = it.key();
    }
    if (picked == -1)
        return;
    OMX_LOG_DEFAULT << "[QtMoveFilesTasksManager]: starting task #" << picked;
    auto w = worker(picked);
    // Set before start(), because onTaskRunning() ignores signals from a task that is not the
    // current one.
    m_currentTaskId = picked;
    w->start();
}

qint64 QtMoveFilesTasksManager::senderTaskId() const
{
    auto* w = qobject_cast<QtMoveFilesTaskManager*>(sender());
    return w ? w->id() : -1;
}

void QtMoveFilesTasksManager::onTaskChanged(bool isCriticalChange)
{
    auto* w = qobject_cast<QtMoveFilesTaskManager*>(sender());
    // A late signal from a removed task must not put its record back.
    if (!w || !m_keeper->contains(w->id()))
        return;
    // Read before setTask() overwrites it, as the difference decides when to save. For a copy,
    // currentFileIndex going from 3 to 4 saves now; if only currentFileBytesCopied grew, the
    // change waits for a timer.
    const QtMoveFilesTask before = m_keeper->task(w->id());
    const QtMoveFilesTask& task = w->task();
    m_keeper->setTask(w->id(), task);
    m_changedTaskIds.insert(w->id());
    emit changed(w->id());
    // A copy's file steps are written at once: the name the copier gave a file
    // it created (a restart that missed it would number a second copy beside
    // the first), and each file copied whole (its source goes next; a restart
    // that missed it would copy again from a source that is gone).
    if (task.moveMethod == QtMoveFilesTask::ByCopy
        && (task.newFiles.size() > before.newFiles.size() || task.currentFileIndex > before.currentFileIndex))
        saveTasks();
    else if (isCriticalChange)
        scheduleSaveTasks();
}

void QtMoveFilesTasksManager::onTaskProgressChanged(qint64 current, qint64 total)
{
    const qint64 id = senderTaskId();
    if (id != -1)
        emit progressChanged(id, current, total);
}

void QtMoveFilesTasksManager::onTaskRunning(bool isRunning)
{
    const qint64 id = senderTaskId();
    if (id == -1 || id != m_currentTaskId)
        return;
    OMX_LOG_DEFAULT << "[QtMoveFilesTasksManager]: task #" << id << ": running: " << (isRunning ? 1 : 0);
    if (isRunning) {
        emit running(id, true);
        return;
    }
    // Cleared before remove(), which would otherwise take the id for a running task and defer it
    // again.
    m_currentTaskId = -1;
    emit running(id, false);
    if (m_pendingRemovalIds.remove(id))
        remove({id});
    processTasks();
}

// A running task is only asked to stop here; onTaskRunning() calls this again once it has. For ids
// 3, 5 and 7 with 5 running, removed() comes first with 3 and 7, and later with 5 alone. Ids not
// in the keeper are skipped, and if nothing is left no signal is sent.
void QtMoveFilesTasksManager::remove(QList<qint64> ids)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "remove", Qt::QueuedConnection, Q_ARG(QList<qint64>, ids));
        return;
    }
    QList<qint64> kept;
    QList<QtMoveFilesTask> cleanUps;
    QList<QtMoveFilesTask> leftSources;
    for (qint64 id : std::as_const(ids)) {
        if (id == m_currentTaskId) {
            m_pendingRemovalIds.insert(id);
            if (auto w = m_taskManagers.value(id))
                w->stop();
            continue;
        }
        if (!m_keeper->contains(id))
            continue;
        const QtMoveFilesTask task = m_keeper->task(id);
        m_keeper->remove(id);
        if (task.moveMethod == QtMoveFilesTask::ByCopy && !task.isDone() && !task.newFiles.isEmpty())
            cleanUps.append(task);
        // A copy stored whole before the last exit, that no worker of this run
        // finished, may have been cut before its sources went: they go now.
        if (task.moveMethod == QtMoveFilesTask::ByCopy && task.isDone() && !task.isFailed()
            && !m_taskManagers.contains(id))
            leftSources.append(task);
        m_changedTaskIds.remove(id);
        kept.append(id);
    }
    if (kept.isEmpty())
        return;
    std::sort(kept.begin(), kept.end());
    // Here and now, before the rows: the remover's thread may never get to
    // them when the program ends or is killed right after, and with the row
    // gone nothing would know the sources were left.
    for (const QtMoveFilesTask& task : std::as_const(leftSources)) {
        QtAdvancedFilesRemover here(true, true);
        here.remove(m_threadsManager->nextTaskId(), task.currentRootPath, task.files,
                    task.separateLocationMode ? QtAdvancedFilesRemover::RemoveRootPathIfEmpty
                                              : QtAdvancedFilesRemover::RemoveFlags());
    }
    // One row needs no grouping. If the transaction cannot be opened, the rows are still removed
    // one by one and endTransaction() is not called.
    const bool transaction = kept.size() >= 2 && m_store && m_store->beginTransaction();
    for (qint64 id : std::as_const(kept)) {
        if (m_store)
            m_store->remove(id);
        m_taskManagers.remove(id);
    }
    if (transaction)
        m_store->endTransaction(true);
    for (const QtMoveFilesTask& task : std::as_const(cleanUps)) {
        m_threadsManager->filesRemover(task.newRootPath)
            ->remove(m_threadsManager->nextTaskId(), task.newRootPath, task.newFiles,
                     task.separateLocationMode ? QtAdvancedFilesRemover::RemoveRootPathIfEmpty
                                               : QtAdvancedFilesRemover::RemoveFlags());
    }
    emit removed(kept);
}

// Clearing the error makes the task eligible again, since processTasks() passes over failed ones.
// If the new root still cannot be created, prepare() records a fresh error and nothing is started.
void QtMoveFilesTasksManager::retryFailedTask(qint64 id)
{
    if (!m_keeper->contains(id))
        return;
    QtMoveFilesTask task = m_keeper->task(id);
    task.error = AbstractError();
    task.errorTime = QDateTime::currentDateTime();
    m_keeper->setTask(id, task);
    // A task that failed before it was prepared must not start with the default method.
    if (task.stage < QtMoveFilesTask::MethodChosen && !task.isStarted() && !prepare(id, task)) {
        m_changedTaskIds.insert(id);
        emit changed(id);
        return;
    }
    m_changedTaskIds.insert(id);
    emit changed(id);
    processTasks();
}

void QtMoveFilesTasksManager::resumeTasks()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "resumeTasks", Qt::QueuedConnection);
        return;
    }
    processTasks();
}

void QtMoveFilesTasksManager::saveTasks()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "saveTasks", Qt::QueuedConnection);
        return;
    }
    // Reset even when there is nothing to write, or scheduleSaveTasks() would take the save for
    // pending and not set another timer.
    m_saveScheduled = false;
    if (m_changedTaskIds.isEmpty() || !m_store)
        return;
    // Takes the whole set and leaves an empty one, so an id marked during the writing is kept for
    // the next save.
    const QSet<qint64> ids = std::exchange(m_changedTaskIds, {});
    const bool transaction = m_store->beginTransaction();
    for (qint64 id : ids) {
        if (m_keeper->contains(id))
            m_store->save(id, m_keeper->task(id));
    }
    if (transaction)
        m_store->endTransaction(true);
}

// Folds a burst into one write: with the default delay, critical changes at 0, 200 and 900 ms
// share the save at about 1000 ms.
void QtMoveFilesTasksManager::scheduleSaveTasks()
{
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    QTimer::singleShot(m_criticalSaveDelayMsec, this, &QtMoveFilesTasksManager::saveTasks);
}
