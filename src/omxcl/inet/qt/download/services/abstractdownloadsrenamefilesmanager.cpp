/*
 * Renames a file of a download in a chain of asynchronous steps: lock the download, rename on a
 * file thread, write the new name to the download's info, unlock, answer. m_records holds one
 * entry per download from the accepted request to the answer, and each step finds its state there.
 * m_taskIds leads from a file task back to its download. Failures are kept in the entry and
 * reported by finishRename once the lock is gone.
 */
#include "abstractdownloadsrenamefilesmanager.h"

#include "abstractdownloadsfulllockerhelper.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtthreadtasksperformer.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <utility>

namespace {
// "/a" and "b" give "/a/b", "/" and "b" give "/b". An empty folder gives the bare name, so a
// relative path without a folder does not become absolute.
QString joinedToFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
} // namespace

AbstractDownloadsRenameFilesManager::AbstractDownloadsRenameFilesManager(
    QSharedPointer<AbstractDownloadsFullLocker> fullLocker, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<QtFileOpsThreadsManager> fileThreads, QObject* parent)
    : AbstractDownloadsTasksPerformer(parent),
      m_locker(AbstractDownloadsFullLockerHelper::createTracked(std::move(fullLocker))),
      m_infosKeeper(std::move(infosKeeper)),
      m_fileThreads(std::move(fileThreads))
{
    // Signals queued between threads need their argument types registered, here the AbstractError
    // of finished and the void* of a file task's result.
    registerAbstractErrorMetaType();
    if (!QMetaType::fromName("void*").isValid())
        qRegisterMetaType<void*>("void*");
    connect(m_locker, &AbstractDownloadsFullLockerHelper::lockFinished, this,
            &AbstractDownloadsRenameFilesManager::onDownloadLockFinished);
    connect(m_locker, &AbstractDownloadsFullLockerHelper::unlockFinished, this,
            &AbstractDownloadsRenameFilesManager::onDownloadUnlockFinished);
    connect(m_fileThreads.data(), &QtFileOpsThreadsManager::filesThreadTaskFinished, this,
            &AbstractDownloadsRenameFilesManager::onFilesThreadTaskFinished);
}

AbstractDownloadsRenameFilesManager::~AbstractDownloadsRenameFilesManager()
{
    AbstractDownloadsFullLockerHelper::release(m_locker, this);
}

const QString& AbstractDownloadsRenameFilesManager::lockReason()
{
    static const QString reason = QStringLiteral("renameFiles");
    return reason;
}

bool AbstractDownloadsRenameFilesManager::isAcceptableFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void AbstractDownloadsRenameFilesManager::renameFile(qint64 downloadId, int fileIndex, const QString& newName)
{
    // Calls from other threads are queued to this object's own thread, so the maps are used by one
    // thread and need no mutex.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "renameFile", Qt::QueuedConnection, Q_ARG(qint64, downloadId),
                                  Q_ARG(int, fileIndex), Q_ARG(QString, newName));
        return;
    }
    // Entries are keyed by download, so a second request would overwrite the lock id and state of
    // the one under way.
    if (newName.isEmpty() || m_records.contains(downloadId))
        return;
    // The name may come from a remote interface: a path in it would move the file elsewhere.
    if (!isAcceptableFileName(newName)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsRenameFilesManager]: refused a file name that is no plain name for "
                        << downloadId;
        emit finished(downloadId, genericError(2, OMX_SOURCE));
        return;
    }
    setRunning(true);
    RenameFileRecord record;
    record.fileIndex = fileIndex;
    record.newName = newName;
    // The entry must exist before the lock is asked for, since onDownloadLockFinished ignores an
    // id without one.
    m_records.insert(downloadId, record);
    m_locker->lock(downloadId, lockReason(), false);
}

void AbstractDownloadsRenameFilesManager::onDownloadLockFinished(qint64 id, qint64 lockId)
{
    const auto it = m_records.find(id);
    if (it == m_records.end())
        return;
    // The entry's lockId is still -1 here, so finishRename answers at once and has nothing to
    // unlock.
    if (lockId == -1) {
        it->error = genericError(12, OMX_SOURCE);
        finishRename(id);
        return;
    }
    // Kept before anything else can fail, so that finishRename knows there is a lock to release.
    it->lockId = lockId;
    QString path;
    {
        // The path is copied under the read lock. It stays empty when the download is gone or the
        // index fits no file, which ends in error 11.
        const auto lock = m_infosKeeper->readLock();
        const auto ref = m_infosKeeper->infoRefNoLock(id);
        if (const auto* info = ref.info(); info && it->fileIndex >= 0 && it->fileIndex < info->files.size())
            path = info->filePath(it->fileIndex, false);
    }
    if (path.isEmpty()) {
        it->error = genericError(11, OMX_SOURCE);
        finishRename(id);
        return;
    }
    QtThreadTasksPerformer* performer = m_fileThreads->tasksPerformer(path);
    const qint64 taskId = performer->nextTaskId();
    // Noted before the task starts, so its result is recognised however soon it comes.
    m_taskIds.insert(taskId, id);
    // The task gets copies, because the entry belongs to this thread and the task runs on another.
    const QString newName = it->newName;
    performer->performTask(taskId, [path, newName]() { return renameFileTask(path, newName); });
}

void* AbstractDownloadsRenameFilesManager::renameFileTask(const QString& oldPath, const QString& newName)
{
    const QString folder = parentFolderPath(oldPath);
    if (folder.isEmpty())
        return new AbstractError(genericError(2, OMX_SOURCE));
    const QString target = joinedToFolder(folder, newName);
    // A new name equal to the present one ends here too with error 5, since the target is then the
    // file itself.
    const QFileInfo targetInfo(target);
    // A dangling link counts too: rename would replace it.
    if (targetInfo.exists() || targetInfo.isSymLink())
        return new AbstractError(genericError(5, OMX_SOURCE));
    if (!QFile::rename(oldPath, target))
        return new AbstractError(genericError(1, OMX_SOURCE));
    return nullptr;
}

void AbstractDownloadsRenameFilesManager::onFilesThreadTaskFinished(qint64 id, void* result)
{
    // Results of tasks started by others arrive here too; they are left alone, and so is their
    // result pointer.
    const auto taskIt = m_taskIds.find(id);
    if (taskIt == m_taskIds.end())
        return;
    const qint64 downloadId = taskIt.value();
    m_taskIds.erase(taskIt);
    const auto it = m_records.find(downloadId);
    // Takes ownership before the next check, so the error is freed on the early return as well.
    std::unique_ptr<AbstractError> error(static_cast<AbstractError*>(result));
    if (it == m_records.end())
        return;
    if (error)
        it->error = *error;
    else
        recordNewName(downloadId, *it);
    // Success and failure both unlock; the answer follows from onDownloadUnlockFinished.
    m_locker->unlock(downloadId, it->lockId);
}

void AbstractDownloadsRenameFilesManager::recordNewName(qint64 downloadId, const RenameFileRecord& record)
{
    {
        const auto lock = m_infosKeeper->writeLock();
        // Looked up and checked again, because no keeper lock was held while the file task ran.
        const auto ref = m_infosKeeper->rwInfoRefNoLock(downloadId);
        AbstractDownloadPersistentInfo* info = ref.rwInfo();
        if (!info || record.fileIndex < 0 || record.fileIndex >= info->files.size())
            return;
        AbstractDownloadFileInfo& file = info->files[record.fileIndex];
        // Changes tmpPath when the file has one, else path, and only its last part: "dir/a.txt"
        // with the new name "b.txt" becomes "dir/b.txt".
        QString& name = file.tmpPath.isEmpty() ? file.path : file.tmpPath;
        name = joinedToFolder(parentFolderPath(name), record.newName);
    }
    // Sent after the write lock's scope has ended, so a receiver that locks the keeper is not
    // blocked by it.
    m_infosKeeper->notifyChangedOutside({downloadId}, true);
}

void AbstractDownloadsRenameFilesManager::onDownloadUnlockFinished(qint64 id, qint64 lockId, bool result)
{
    Q_UNUSED(lockId)
    Q_UNUSED(result)
    const auto it = m_records.find(id);
    if (it == m_records.end())
        return;
    // Cleared whatever the result, or finishRename would ask for another unlock instead of
    // answering.
    it->lockId = -1;
    finishRename(id);
}

// Runs twice when a lock is held: the first call only asks for the unlock, and the second, from
// onDownloadUnlockFinished, sends the answer.
void AbstractDownloadsRenameFilesManager::finishRename(qint64 downloadId)
{
    const auto it = m_records.find(downloadId);
    if (it == m_records.end())
        return;
    if (it->lockId != -1) {
        m_locker->unlock(downloadId, it->lockId);
        return;
    }
    // The error is copied and the entry erased before the signal, so a receiver can ask for the
    // next rename of the same download at once. The check for emptiness comes after it and then
    // sees the new entry.
    const AbstractError error = it->error;
    m_records.erase(it);
    emit finished(downloadId, error);
    if (m_records.isEmpty())
        setRunning(false);
}
