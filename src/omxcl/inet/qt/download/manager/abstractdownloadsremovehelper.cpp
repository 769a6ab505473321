/*
 * Delays the removal of files until the records of their downloads have left the infos keeper.
 * scheduleFilesRemove() copies the records into a task while they still exist, onInfosRemoved()
 * strikes removed ids off the waiting sets, and handOverReadyTasks() passes tasks with an empty
 * set to the files remover. The task list is touched on this object's thread alone, so it has no
 * lock.
 */
#include "inet/qt/download/manager/abstractdownloadsremovehelper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"

#include <QThread>

namespace {

constexpr quint64 kFilesMissingRunTimeFlag = 0x4;

} // namespace

AbstractDownloadsRemoveHelper::AbstractDownloadsRemoveHelper(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractDownloadsFilesRemover> filesRemover, QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_filesRemover(std::move(filesRemover))
{
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsRemoveHelper::onInfosRemoved);
}

AbstractDownloadsRemoveHelper::~AbstractDownloadsRemoveHelper() = default;

void AbstractDownloadsRemoveHelper::scheduleFilesRemove(QList<qint64> ids, bool moveFilesToTrash,
                                                        bool ignoreDownloadsWithAllFilesMissing)
{
    // A call from another thread is queued to this object's thread with copies of its arguments,
    // so such a caller returns before the task exists.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, ids, moveFilesToTrash, ignoreDownloadsWithAllFilesMissing] {
                scheduleFilesRemove(ids, moveFilesToTrash, ignoreDownloadsWithAllFilesMissing);
            },
            Qt::QueuedConnection);
        return;
    }
    Task task;
    task.moveFilesToTrash = moveFilesToTrash;
    {
        // Held over the whole loop because the refs are read without locking. The run-time keeper
        // takes its own lock inside this one, so code needing both must take them in the same
        // order.
        const auto lock = m_infosKeeper->readLock();
        for (qint64 id : std::as_const(ids)) {
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRefNoLock(id);
            // A skipped id is neither waited for nor handed over.
            if (ref.isNull() || ref.info()->destination.type != DdtFolder)
                continue;
            if (ignoreDownloadsWithAllFilesMissing && (m_runTimeInfos->info(id).flags & kFilesMissingRunTimeFlag))
                continue;
            task.records.insert(id, *ref.info());
            task.waitingIds.insert(id);
        }
    }
    m_tasks.append(task);
    // A task with nothing to wait for would otherwise wait for an unrelated removal.
    handOverReadyTasks();
}

void AbstractDownloadsRemoveHelper::onInfosRemoved(QList<qint64> ids)
{
    // One id may sit in several tasks. With tasks waiting for {1, 2} and {2}, the removal of 2
    // frees the second, while the first still waits for 1.
    for (Task& task : m_tasks) {
        for (qint64 id : std::as_const(ids))
            task.waitingIds.remove(id);
    }
    handOverReadyTasks();
}

void AbstractDownloadsRemoveHelper::handOverReadyTasks()
{
    // Each task waits for its own downloads only: one that is never removed
    // holds nobody else's files.
    QList<Task> ready;
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if (it->waitingIds.isEmpty()) {
            ready.append(*it);
            it = m_tasks.erase(it);
        } else {
            ++it;
        }
    }
    // The ready tasks have already left m_tasks, so a remover that leads back into this object
    // does not disturb the walk above.
    for (const Task& task : std::as_const(ready))
        m_filesRemover->removeFiles(task.records, task.moveFilesToTrash);
}
