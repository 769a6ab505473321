/*
 * Moves the files of downloads to another folder: each move goes from a request, through full
 * locks on all its downloads, to tasks of the move manager, and ends with the download records
 * rewritten and the locks released. The steps are chained by signals: a lock answer starts the
 * tasks, a finished task updates the record and is removed, its removal releases the lock, and the
 * unlock answer deletes the row. A download moved with its children forms a batch, whose locks are
 * held until its last task is gone. Rows in a table mirror the in-memory records, so that the
 * constructor can pick up moves left by an earlier run.
 */
#include "abstractdownloadsmovefilesmanager.h"

#include "abstractdownloadsfulllocker.h"
#include "abstractdownloadsfulllockerhelper.h"
#include "app/qt/qtqobjectstracker.h"
#include "data/qt/qtunsharedcopy.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/file/qtmovefilestasksmanager.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <utility>

namespace {
// How often the rows of running moves are saved.
constexpr int kMoveSaveIntervalMs = 30000;

// The name in the record that the task moved. A record written before a kill
// can lag behind the move: it still names the partial file while the task took
// the whole one under its final name. That name follows the move, and the
// download's next start finds the whole file there and ends finished.
QString& movedName(AbstractDownloadFileInfo& file, const QString& moved)
{
    // Example: the record has path "a" and tmpPath "a.part". If the task moved "a", path is
    // returned and "a.part" stays; if it moved "a.part", tmpPath is returned.
    if (!file.tmpPath.isEmpty() && moved != file.tmpPath && moved == file.path)
        return file.path;
    return file.tmpPath.isEmpty() ? file.path : file.tmpPath;
}
} // namespace

// Members are initialised in declaration order, so m_fullLocker has to be declared before
// m_locker: it copies the pointer that m_locker's initialiser then moves from.
AbstractDownloadsMoveFilesManager::AbstractDownloadsMoveFilesManager(
    QSharedPointer<QtMoveFilesTasksManager> tasksManager, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<BatchDownloadsHelper> batchHelper, QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
    QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent)
    : AbstractDownloadsTasksPerformer(parent),
      m_tasksManager(std::move(tasksManager)),
      m_infosKeeper(std::move(infosKeeper)),
      m_batchHelper(std::move(batchHelper)),
      m_fullLocker(fullLocker),
      m_locker(trackQObject(new AbstractDownloadsFullLockerHelper(std::move(fullLocker)))),
      m_table(std::move(database))
{
    // Lets lists of ids travel as arguments of queued signals under this type name.
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    recover();
    m_saveTimer = new QTimer(this);
    connect(m_saveTimer, &QTimer::timeout, this, &AbstractDownloadsMoveFilesManager::saveAll);
    m_saveTimer->start(kMoveSaveIntervalMs);
}

AbstractDownloadsMoveFilesManager::~AbstractDownloadsMoveFilesManager()
{
    // Writes the changes still waiting for the timer. A row left stale anyway is reconciled by
    // recover() on the next start.
    saveAll();
    // With no parent left, nothing but the deferred delete below destroys the helper, and that
    // happens from its event loop rather than inside this destructor.
    m_locker->setParent(nullptr);
    m_locker->deleteLater();
}

// The text under which locks are requested in moveFiles and then checked, confirmed and released
// in recover; these uses must agree, or a lock would not be matched with its row.
const QString& AbstractDownloadsMoveFilesManager::moveFilesLockReason()
{
    static const QString reason = QStringLiteral("moveFiles");
    return reason;
}

// False for a download without a record, and also for one whose task is gone but whose unlock
// answer has not come yet; registeredDownloadsIds still lists the latter.
bool AbstractDownloadsMoveFilesManager::hasMoveTask(qint64 downloadId) const
{
    QMutexLocker l(&m_mutex);
    const auto it = m_records.constFind(downloadId);
    return it != m_records.cend() && it->taskId != -1;
}

// A download without a record is looked up as task -1, the same value a record holds when it has
// no task.
QtMoveFilesTask AbstractDownloadsMoveFilesManager::taskState(qint64 downloadId) const
{
    QMutexLocker l(&m_mutex);
    const auto it = m_records.constFind(downloadId);
    return m_tasksManager->task(it != m_records.cend() ? it->taskId : -1);
}

QList<qint64> AbstractDownloadsMoveFilesManager::registeredDownloadsIds() const
{
    QMutexLocker l(&m_mutex);
    return m_records.keys();
}

QSet<qint64> AbstractDownloadsMoveFilesManager::pendingDownloadsIdsWithFailedMove() const
{
    QMutexLocker l(&m_mutex);
    return qtUnsharedCopy(m_pendingDownloadsIdsWithFailedMove);
}

// Only prepares the request and asks for the locks; the move itself begins in startLockedRequest
// once the last lock is granted. A download that already has a record is left as it is, without
// any signal.
void AbstractDownloadsMoveFilesManager::moveFiles(qlonglong downloadId, const QString& newDstPath,
                                                  bool moveChildDownloadsAlso)
{
    // m_pendingRequests and m_batches are used without the mutex, so requests must be handled in
    // the thread of this object; a call from another thread is posted there and returns at once.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "moveFiles", Qt::QueuedConnection, Q_ARG(qint64, downloadId),
                                  Q_ARG(QString, newDstPath), Q_ARG(bool, moveChildDownloadsAlso));
        return;
    }
    // The path comes from the user interface or a remote peer: a relative one
    // would resolve against whatever the working folder is.
    if (newDstPath.isEmpty() || QDir::isRelativePath(newDstPath)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsMoveFilesManager]: refusing to move download " << downloadId
                        << " to a folder that is not an absolute path: \"" << newDstPath << "\"";
        return;
    }
    {
        QMutexLocker l(&m_mutex);
        if (m_records.contains(downloadId))
            return;
    }

    PendingMoveRequest request;
    request.newDstPath = QDir::cleanPath(newDstPath);
    quint64 flags = 0;
    QString title;
    QString destinationPath;
    {
        // The needed values are copied out, so that neither the reference nor the lock outlives
        // this block.
        const auto readLock = m_infosKeeper->readLock();
        const auto ref = m_infosKeeper->infoRefNoLock(downloadId);
        if (ref.isNull())
            return;
        flags = ref.info()->flags;
        title = ref.info()->title;
        destinationPath = ref.info()->destination.path;
    }
    // Outside the keeper's lock: the batch helper reads the keeper itself.
    if (flags & AbstractDownloadPersistentInfo::FlagOwnsFolder) {
        // A download that owns its folder keeps that folder below the target: "/a/Foo" moved to
        // "/b" gives "/b/Foo". Without the flag, the files go straight into "/b".
        QString name = fileNamePart(QDir::cleanPath(destinationPath));
        if (!name.isEmpty()) {
            // A new name is looked for only when the folder is named after the title and that name
            // is taken in the target. The number is split off first, so that the unique name is
            // built from the base and not from an already numbered name. A folder with a name of
            // its own keeps it even when the target has one like it.
            if (name == title && QFile::exists(QDir(request.newDstPath).absoluteFilePath(name))) {
                QString base;
                int number = 0;
                BatchDownloadsHelper::splitNumberedName(title, base, number);
                name = m_batchHelper->uniqueFolderName(base, request.newDstPath);
                request.folderRenamed = true;
            }
            request.newDstPath += QLatin1Char('/') + name;
            request.separateLocation = true;
        }
    }

    QList<qint64> ids{downloadId};
    if (moveChildDownloadsAlso) {
        // Without children the request gets no batch id and is treated as a lone move, even though
        // the caller asked for the children too.
        const QList<qint64> children = m_infosKeeper->childrenIds(downloadId, true, false);
        if (!children.isEmpty()) {
            request.parentDownloadId = downloadId;
            request.batchId = m_nextBatchId++;
            ids += children;
        }
    }
    request.downloadsToLock = QSet<qint64>(ids.cbegin(), ids.cend());
    // Answers may come back inside lock(): the request is complete before.
    m_pendingRequests.append(request);
    for (qint64 id : std::as_const(ids))
        m_locker->lock(id, moveFilesLockReason(), true);
}

// A request is all or nothing: each granted lock is collected, the last one starts the move, and
// one refusal (lockId -1) cancels the request and gives back the locks already granted. An answer
// is credited to the first request in the queue that still waits for this download.
void AbstractDownloadsMoveFilesManager::onDownloadLockFinished(qlonglong id, qlonglong lockId)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_pendingRequests.size(); ++i) {
        if (m_pendingRequests.at(i).downloadsToLock.contains(id)) {
            index = i;
            break;
        }
    }
    if (index == -1) {
        // Its request was dropped when another of its locks was refused.
        if (lockId != -1) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsMoveFilesManager]: releasing the lock of download " << id
                            << " granted to a dropped request";
            m_locker->unlock(id, lockId);
        }
        return;
    }
    PendingMoveRequest& request = m_pendingRequests[index];
    request.downloadsToLock.remove(id);
    if (lockId == -1) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsMoveFilesManager]: download " << id
                        << " could not be locked, the move is cancelled";
        // Copied because removeAt destroys the request that the reference points to. The request
        // also has to be out of the queue before the unlock calls, whose answers may arrive inside
        // them.
        const auto granted = request.lockedDownloads;
        m_pendingRequests.removeAt(index);
        for (const auto& [member, memberLock] : granted)
            m_locker->unlock(member, memberLock);
        return;
    }
    request.lockedDownloads.append({id, lockId});
    if (!request.downloadsToLock.isEmpty())
        return;
    // takeAt removes the request from the queue before the work starts. The last answer's id and
    // lock are handed over for the lone case, where they belong to the only member.
    startLockedRequest(m_pendingRequests.takeAt(index), id, lockId);
}

// Runs with all members locked. It first stores a record and a row for each member that has
// something to change, and only then starts the tasks, so that a task's signals always find their
// download. Members without files on disk just get the new destination written.
void AbstractDownloadsMoveFilesManager::startLockedRequest(const PendingMoveRequest& request, qint64 answerId,
                                                           qint64 answerLockId)
{
    struct Started
    {
        qint64 id;
        qint64 taskId;
        QString currentFolder;
        QStringList files;
    };
    QList<Started> started;

    QDir().mkpath(request.newDstPath);
    {
        QList<qint64> members;
        for (const auto& locked : request.lockedDownloads)
            members.append(locked.first);
        // Emitted before the records are read below, so that directly connected listeners can act
        // on these downloads first.
        emit recordsNeeded(members);
    }
    const bool transaction = m_table.beginTransaction();
    for (const auto& [member, memberLock] : request.lockedDownloads) {
        bool known = false;
        bool same = false;
        QString currentFolder;
        QStringList files;
        {
            // The block limits the read lock to the copying; the branch for members without files
            // takes the keeper's write lock further down.
            const auto ref = m_infosKeeper->infoRef(member, true);
            const auto readLocker = ref.readLocker();
            if (!ref.isNull()) {
                known = true;
                const AbstractDownloadPersistentInfo* info = ref.info();
                // For any other destination type currentFolder stays empty, so no files are
                // collected and the member goes the way of a download without files.
                if (info->destination.type == DdtFolder)
                    currentFolder = info->destination.path;
                // Names differing only in case are different folders here.
                same = isSamePath(currentFolder, request.newDstPath);
                if (!same && !currentFolder.isEmpty()) {
                    for (const auto& file : info->files) {
                        // The partial name is preferred because it is the one the record gives for
                        // the file on disk. The order of this list matters: applyCompletedTask
                        // walks the created files in the same order to match the new names.
                        if (file.isCreated())
                            files.append(file.tmpPath.isEmpty() ? file.path : file.tmpPath);
                    }
                }
            }
        }
        // Nothing to do for a download that is gone or already in the target. In a batch its lock
        // is released here, since it never joins the batch; a lone one has no task and is released
        // at the end of this method.
        if (!known || same) {
            if (request.batchId != -1)
                m_locker->unlock(member, memberLock);
            continue;
        }

        qint64 taskId = -1;
        if (!files.isEmpty()) {
            // The id is reserved now and the task created later, so the row is stored first. After
            // a stop in between, recover() finds a task id the manager doesn't have and resets it
            // to -1.
            taskId = m_tasksManager->nextTaskId();
        } else {
            {
                const auto writeLock = m_infosKeeper->writeLock();
                if (auto* info = m_infosKeeper->rwInfoRefNoLock(member).rwInfo()) {
                    info->destination.type = DdtFolder;
                    info->destination.path = request.newDstPath;
                }
            }
            m_infosKeeper->notifyChangedOutside({member}, true);
        }
        qint64 flags = 0;
        // Only the download the user asked for gets the location and rename flags. With parent 10
        // and children 11 and 12, a renamed folder changes the title of 10 but not those of 11 and
        // 12.
        const bool ownsRequest = member == request.parentDownloadId || request.parentDownloadId == -1;
        if (member == request.parentDownloadId)
            flags |= BatchParent;
        if (request.separateLocation && ownsRequest)
            flags |= SeparateLocation;
        if (request.folderRenamed && ownsRequest)
            flags |= FolderRenamed;
        const Record record{memberLock, taskId, request.batchId, flags};
        {
            QMutexLocker l(&m_mutex);
            m_records.insert(member, record);
            if (taskId != -1)
                m_downloadIdByTaskId.insert(taskId, member);
        }
        if (request.batchId != -1) {
            // The first member that gets this far creates the batch entry. lockedDownloads and
            // downloadsWithTask then shrink on their own: the second running empty triggers the
            // unlocking, the first running empty ends the batch.
            MoveBatch& batch = m_batches[request.batchId];
            batch.downloadsIds.append(member);
            if (memberLock != -1)
                batch.lockedDownloads.insert(member);
            if (taskId != -1)
                batch.downloadsWithTask.insert(member);
        }
        m_table.save(member, record);
        started.append({member, taskId, currentFolder, files});
    }
    // The rows are committed before any listener is told and before any file moves.
    if (transaction)
        m_table.endTransaction(true);

    bool anyTask = false;
    for (const Started& s : std::as_const(started)) {
        emit registered(s.id, true);
        if (s.taskId != -1) {
            anyTask = true;
            m_tasksManager->moveFiles(s.taskId, s.currentFolder, s.files, request.separateLocation,
                                      request.newDstPath);
        }
    }
    // Running tasks release the locks through onMoveTaskRemoved. With no task that signal would
    // never come, so the locks are released here, and the unlock answers drop the records.
    if (anyTask)
        return;
    if (request.batchId != -1)
        unlockBatch(request.batchId);
    else
        m_locker->unlock(answerId, answerLockId);
}

// Works on a copy of the batch, because the unlock answers can arrive inside the loop and the last
// of them makes finishBatch remove the original. The mutex is held only to read the lock id, as
// the answer's handler takes it too.
void AbstractDownloadsMoveFilesManager::unlockBatch(qint64 batchId)
{
    const MoveBatch batch = m_batches.value(batchId);
    for (qint64 member : batch.lockedDownloads) {
        qint64 lockId = -1;
        {
            QMutexLocker l(&m_mutex);
            lockId = m_records.value(member).lockId;
        }
        m_locker->unlock(member, lockId);
    }
}

// Forgets a batch once none of its members is locked. take() removes it first, so a second call
// finds an empty batch and returns. Signals are emitted after the mutex is released and the rows
// are deleted, so listeners see the final state.
void AbstractDownloadsMoveFilesManager::finishBatch(qint64 batchId)
{
    const MoveBatch batch = m_batches.take(batchId);
    if (batch.downloadsIds.isEmpty())
        return;
    bool failedSetChanged = false;
    {
        QMutexLocker l(&m_mutex);
        for (qint64 member : batch.downloadsIds) {
            m_records.remove(member);
            m_unsavedIds.remove(member);
            // remove() must stand on the left: after a first hit, short-circuiting would otherwise
            // skip the removal of the following members.
            failedSetChanged = m_pendingDownloadsIdsWithFailedMove.remove(member) || failedSetChanged;
        }
    }
    // A single row needs no transaction; for three members the three deletions are committed
    // together.
    const bool transaction = batch.downloadsIds.size() > 1 && m_table.beginTransaction();
    for (qint64 member : batch.downloadsIds)
        m_table.remove(member);
    if (transaction)
        m_table.endTransaction(true);
    for (qint64 member : batch.downloadsIds)
        emit registered(member, false);
    if (failedSetChanged)
        emit pendingDownloadsWithFailedMoveChanged();
}

// The counterpart of finishBatch for a download moved alone: memory, row and signals go in the
// same order.
void AbstractDownloadsMoveFilesManager::dropRecord(qint64 downloadId)
{
    bool failedSetChanged = false;
    {
        QMutexLocker l(&m_mutex);
        m_records.remove(downloadId);
        m_unsavedIds.remove(downloadId);
        failedSetChanged = m_pendingDownloadsIdsWithFailedMove.remove(downloadId);
    }
    m_table.remove(downloadId);
    emit registered(downloadId, false);
    if (failedSetChanged)
        emit pendingDownloadsWithFailedMoveChanged();
}

// The last step of a move. A lone download is dropped at once, while a batch member only loses its
// lock and keeps its record until the last member is unlocked. Answers for downloads without a
// record, such as those of a cancelled request, end at the first check.
void AbstractDownloadsMoveFilesManager::onDownloadUnlockFinished(qlonglong id, qlonglong, bool)
{
    bool alone = false;
    qint64 finishedBatchId = -1;
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_records.find(id);
        if (it == m_records.end())
            return;
        it->lockId = -1;
        m_unsavedIds.insert(id);
        if (it->batchId == -1) {
            alone = true;
        } else {
            const auto batch = m_batches.find(it->batchId);
            if (batch != m_batches.end()) {
                batch->lockedDownloads.remove(id);
                if (batch->lockedDownloads.isEmpty())
                    finishedBatchId = it->batchId;
            }
        }
    }
    // Done outside the block above because dropRecord and finishBatch take the mutex themselves
    // and emit signals.
    if (alone)
        dropRecord(id);
    if (finishedBatchId != -1)
        finishBatch(finishedBatchId);
}

void AbstractDownloadsMoveFilesManager::onMoveTaskProgressChanged(qlonglong id, qlonglong current, qlonglong total)
{
    // A task that isn't in the map was not started for a download here, or has already been
    // removed; its signals are ignored.
    const auto it = m_downloadIdByTaskId.constFind(id);
    if (it != m_downloadIdByTaskId.cend())
        emit progressChanged(it.value(), current, total);
}

void AbstractDownloadsMoveFilesManager::onMoveTaskChanged(qlonglong id)
{
    const auto it = m_downloadIdByTaskId.constFind(id);
    if (it != m_downloadIdByTaskId.cend())
        emit taskChanged(it.value());
}

// A task that stops without being done keeps its record, task and lock, whether it failed or was
// merely halted, so that it can be retried or aborted. A completed one has its new paths written
// to the download and is then removed, which starts the unlocking.
void AbstractDownloadsMoveFilesManager::onMoveTaskRunning(qlonglong id, bool isRunning)
{
    const qint64 downloadId = m_downloadIdByTaskId.value(id, -1);
    if (downloadId == -1)
        return;
    if (isRunning) {
        emit moving(downloadId, true);
        return;
    }
    const QtMoveFilesTask task = m_tasksManager->task(id);
    if (!task.isDone()) {
        const bool failed = task.error.isError();
        if (failed) {
            // The id enters the failed set before moving(false) goes out, so a listener that asks
            // for the set on that signal already finds it there.
            QMutexLocker l(&m_mutex);
            m_pendingDownloadsIdsWithFailedMove.insert(downloadId);
        }
        emit moving(downloadId, false);
        if (failed)
            emit pendingDownloadsWithFailedMoveChanged();
        return;
    }
    // The order matters: the record must name the new paths before listeners hear of the move, and
    // the task goes last. If the program stops before the removal, recover() still finds the
    // completed task and applies it again.
    applyCompletedTask(downloadId, task);
    emit recordMoved(downloadId);
    emit moving(downloadId, false);
    m_tasksManager->remove({id});
}

// Matches new names to files by position. With A and C created and B not, the task holds two
// files: A takes newFiles[0], B is skipped and C takes newFiles[1]. This holds only while the same
// files count as created as when the task was set up.
void AbstractDownloadsMoveFilesManager::applyCompletedTask(qint64 downloadId, const QtMoveFilesTask& task)
{
    qint64 flags = 0;
    {
        QMutexLocker l(&m_mutex);
        flags = m_records.value(downloadId).flags;
    }
    bool changed = false;
    {
        const auto writeLock = m_infosKeeper->writeLock();
        if (auto* info = m_infosKeeper->rwInfoRefNoLock(downloadId).rwInfo()) {
            const QString folderName = fileNamePart(task.newRootPath);
            if ((flags & FolderRenamed) && !folderName.isEmpty())
                info->title = folderName;
            info->destination.path = task.newRootPath;
            qsizetype next = 0;
            for (auto& file : info->files) {
                // Files beyond the end of the task's list keep their old names.
                if (next >= task.newFiles.size())
                    break;
                if (!file.isCreated())
                    continue;
                movedName(file, task.files.value(next)) = task.newFiles.at(next);
                ++next;
            }
            changed = true;
        }
    }
    // Announced after the write lock is released, and only if the download still exists.
    if (changed)
        m_infosKeeper->notifyChangedOutside({downloadId}, true);
}

// Comes both after a completed move and after an abort, and begins the release of locks. A lone
// download is unlocked straight away; a batch waits for its last task, so with tasks for 10, 11
// and 12 the removal of 10 and 11 unlocks nothing yet.
void AbstractDownloadsMoveFilesManager::onMoveTaskRemoved(QList<qint64> ids)
{
    QList<std::pair<qint64, qint64>> unlocks;
    QList<qint64> batchesToUnlock;
    {
        QMutexLocker l(&m_mutex);
        for (qint64 taskId : std::as_const(ids)) {
            const auto mapped = m_downloadIdByTaskId.find(taskId);
            if (mapped == m_downloadIdByTaskId.end())
                continue;
            const qint64 downloadId = mapped.value();
            m_downloadIdByTaskId.erase(mapped);
            const auto it = m_records.find(downloadId);
            if (it == m_records.end())
                continue;
            it->taskId = -1;
            m_unsavedIds.insert(downloadId);
            if (it->batchId == -1) {
                unlocks.append({downloadId, it->lockId});
                continue;
            }
            MoveBatch& batch = m_batches[it->batchId];
            // The set runs empty just once, on the removal of its last member, so a batch is
            // queued for unlocking a single time even if several of its tasks are in this list.
            if (batch.downloadsWithTask.remove(downloadId) && batch.downloadsWithTask.isEmpty())
                batchesToUnlock.append(it->batchId);
        }
    }
    // Unlock answers come back inside these calls and drop records.
    for (const auto& [downloadId, lockId] : std::as_const(unlocks))
        m_locker->unlock(downloadId, lockId);
    for (qint64 batchId : std::as_const(batchesToUnlock))
        unlockBatch(batchId);
}

// Only removes tasks; onMoveTaskRemoved then does the unlocking and the cleaning up. For the
// parent of a batch it covers every member that still has a task, for a child only that child's
// own, and the rest of the batch goes on.
void AbstractDownloadsMoveFilesManager::abortMoveFiles(qlonglong downloadId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abortMoveFiles", Qt::QueuedConnection, Q_ARG(qint64, downloadId));
        return;
    }
    QList<qint64> taskIds;
    bool wasFailed = false;
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_records.constFind(downloadId);
        if (it == m_records.cend())
            return;
        wasFailed = m_pendingDownloadsIdsWithFailedMove.remove(downloadId);
        if (it->batchId != -1 && (it->flags & BatchParent)) {
            for (qint64 member : m_batches.value(it->batchId).downloadsWithTask)
                taskIds.append(m_records.value(member).taskId);
        } else if (it->taskId != -1) {
            taskIds.append(it->taskId);
        }
    }
    // Called after the mutex is released, because the handler of the resulting signal takes it.
    if (!taskIds.isEmpty())
        m_tasksManager->remove(taskIds);
    if (wasFailed)
        emit pendingDownloadsWithFailedMoveChanged();
}

// On the parent of a batch, the members' tasks that report an error are started again and the
// others are left alone; on a child or a lone download, just its own task.
void AbstractDownloadsMoveFilesManager::retryFailedMove(qlonglong downloadId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "retryFailedMove", Qt::QueuedConnection, Q_ARG(qint64, downloadId));
        return;
    }
    QList<qint64> taskIds;
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_records.constFind(downloadId);
        if (it == m_records.cend())
            return;
        OMX_ASSERT(m_pendingDownloadsIdsWithFailedMove.remove(downloadId));
        if (it->batchId != -1 && (it->flags & BatchParent)) {
            for (qint64 member : m_batches.value(it->batchId).downloadsWithTask) {
                const qint64 taskId = m_records.value(member).taskId;
                if (m_tasksManager->task(taskId).error.isError())
                    taskIds.append(taskId);
            }
        } else if (it->taskId != -1) {
            taskIds.append(it->taskId);
        }
    }
    for (qint64 taskId : std::as_const(taskIds))
        m_tasksManager->retryFailedTask(taskId);
    emit pendingDownloadsWithFailedMoveChanged();
}

// Emptying the set while the mutex is held means that a change made later is kept for the next
// run. Ids whose record has been dropped in the meantime are skipped, so a deleted row isn't
// written again.
void AbstractDownloadsMoveFilesManager::saveAll()
{
    QMutexLocker l(&m_mutex);
    const QSet<qint64> ids = std::exchange(m_unsavedIds, {});
    for (qint64 id : ids) {
        const auto it = m_records.constFind(id);
        if (it != m_records.cend())
            m_table.save(id, it.value());
    }
}

// Brings the stored rows in line with the locks and tasks that really exist, then resumes each
// move at the step where it stopped. The handlers are connected between the two halves: the first
// half must not trigger them, while the unlock calls of the second need their answers handled.
void AbstractDownloadsMoveFilesManager::recover()
{
    qint64 greatestBatchId = -1;
    {
        QMutexLocker l(&m_mutex);
        m_records = m_table.readAll(&greatestBatchId);
    }
    // New batches must not share an id with a stored one: if the greatest stored id is 7, the next
    // batch gets 8.
    if (greatestBatchId != -1)
        m_nextBatchId = greatestBatchId + 1;

    const QSharedPointer<AbstractDownloadsLocksManager> locks = m_fullLocker->locksManager();
    QList<qint64> toRelease;
    QList<qint64> toDelete;
    QList<qint64> toWrite;
    QList<qint64> completedTaskIds;
    {
        QMutexLocker l(&m_mutex);
        for (auto it = m_records.begin(); it != m_records.end();) {
            const qint64 id = it.key();
            Record& r = it.value();
            bool changed = false;
            if (r.lockId != -1 && !locks->checkLock(id, r.lockId, moveFilesLockReason())) {
                r.lockId = -1;
                changed = true;
            }
            if (r.taskId != -1 && !m_tasksManager->hasTask(r.taskId)) {
                r.taskId = -1;
                changed = true;
            }
            // The task is gone but the lock remains, so the stop came before the unlocking was
            // complete. It is released at the end of this method, when the answer can reach
            // onDownloadUnlockFinished and drop the row.
            if (r.taskId == -1 && r.lockId != -1 && r.batchId == -1)
                toRelease.append(id);
            // A lone row with neither lock nor task would stay registered for good.
            if (r.lockId == -1 && r.taskId == -1 && (changed || r.batchId == -1)) {
                toDelete.append(id);
                it = m_records.erase(it);
                continue;
            }
            if (changed)
                toWrite.append(id);
            // Has to happen before releaseNonConfirmedLocks below, which would otherwise release
            // the locks of these rows too.
            if (r.lockId != -1)
                locks->confirmLock(id, r.lockId, moveFilesLockReason());
            if (r.taskId != -1)
                m_downloadIdByTaskId.insert(r.taskId, id);
            if (r.batchId != -1) {
                MoveBatch& batch = m_batches[r.batchId];
                batch.downloadsIds.append(id);
                if (r.lockId != -1)
                    batch.lockedDownloads.insert(id);
                if (r.taskId != -1)
                    batch.downloadsWithTask.insert(id);
            }
            if (r.taskId != -1 && m_tasksManager->task(r.taskId).isDone())
                completedTaskIds.append(r.taskId);
            ++it;
        }
    }
    // A kill between taking a lock and storing its row leaves a lock nobody here holds.
    locks->releaseNonConfirmedLocks(moveFilesLockReason());
    if (!toDelete.isEmpty() || !toWrite.isEmpty()) {
        const bool transaction = m_table.beginTransaction();
        for (qint64 id : std::as_const(toDelete))
            m_table.remove(id);
        for (qint64 id : std::as_const(toWrite))
            m_table.save(id, m_records.value(id));
        if (transaction)
            m_table.endTransaction(true);
    }
    // Iterates over a copy of the keys, because finishBatch takes entries out of m_batches. A
    // batch without locks has nothing left to wait for.
    const QList<qint64> batchIds = m_batches.keys();
    for (qint64 batchId : batchIds) {
        if (m_batches.value(batchId).lockedDownloads.isEmpty())
            finishBatch(batchId);
    }

    connect(m_tasksManager.data(), &QtMoveFilesTasksManager::progressChanged, this,
            &AbstractDownloadsMoveFilesManager::onMoveTaskProgressChanged);
    connect(m_tasksManager.data(), &QtMoveFilesTasksManager::running, this,
            &AbstractDownloadsMoveFilesManager::onMoveTaskRunning);
    connect(m_tasksManager.data(), &QtMoveFilesTasksManager::changed, this,
            &AbstractDownloadsMoveFilesManager::onMoveTaskChanged);
    connect(m_tasksManager.data(), &QtMoveFilesTasksManager::removed, this,
            &AbstractDownloadsMoveFilesManager::onMoveTaskRemoved);
    connect(m_locker, &AbstractDownloadsFullLockerHelper::lockFinished, this,
            &AbstractDownloadsMoveFilesManager::onDownloadLockFinished);
    connect(m_locker, &AbstractDownloadsFullLockerHelper::unlockFinished, this,
            &AbstractDownloadsMoveFilesManager::onDownloadUnlockFinished);

    // These batches had finished their tasks but not their unlocking. The ids are collected first,
    // since an answer arriving inside unlockBatch can remove entries from m_batches.
    QList<qint64> batchesToUnlock;
    for (auto it = m_batches.cbegin(); it != m_batches.cend(); ++it) {
        if (!it->lockedDownloads.isEmpty() && it->downloadsWithTask.isEmpty())
            batchesToUnlock.append(it.key());
    }
    for (qint64 batchId : std::as_const(batchesToUnlock))
        unlockBatch(batchId);

    if (!completedTaskIds.isEmpty()) {
        // Files moved before the stop whose records were not updated yet:
        // the records follow them, else they would name the emptied folder.
        for (qint64 taskId : std::as_const(completedTaskIds))
            applyCompletedTask(m_downloadIdByTaskId.value(taskId), m_tasksManager->task(taskId));
        // The rows go once the records are written, which needs the listeners
        // that connect after this constructor.
        QMetaObject::invokeMethod(
            this,
            [this, completedTaskIds] {
                // Looked up again when the queued call runs; a task removed by then gives -1.
                for (qint64 taskId : completedTaskIds)
                    emit recordMoved(m_downloadIdByTaskId.value(taskId, -1));
                // Leads through onMoveTaskRemoved to the unlocking, just as after a move completed
                // in this run.
                m_tasksManager->remove(completedTaskIds);
            },
            Qt::QueuedConnection);
    }
    for (qint64 id : std::as_const(toRelease)) {
        qint64 lockId = -1;
        {
            QMutexLocker l(&m_mutex);
            lockId = m_records.value(id).lockId;
        }
        m_locker->unlock(id, lockId);
    }

    // The failed set isn't part of the stored record, so it is rebuilt from the errors the tasks
    // still carry.
    QMutexLocker l(&m_mutex);
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        if (it->taskId != -1 && m_tasksManager->task(it->taskId).error.isError())
            m_pendingDownloadsIdsWithFailedMove.insert(it.key());
    }
}
