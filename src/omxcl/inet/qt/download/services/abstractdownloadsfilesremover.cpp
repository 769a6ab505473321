/*
 * Turns the records of removed downloads into removal tasks, grouped by root download and folder,
 * and hands each to the remover for its folder. Records are first sorted into tasks and only then
 * started, because a hash gives them in no fixed order and a child may come before its parent. The
 * ids of started tasks are kept until the threads manager reports their end, which is how the
 * running signal is derived.
 */
#include "abstractdownloadsfilesremover.h"

#include "fs/qt/utils.h"
#include "qt/file/qtadvancedfilesremover.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace {
// One removal job; its files are removed relative to its folder.
struct FilesRemoveTask
{
    qint64 rootId = -1;
    QString folder;
    QStringList files;
    bool removeFolder = false;
};

// Climbs from a download to the topmost ancestor reachable through parents that are being removed
// too and own their folder. Example: 7 has parent 5, which owns its folder and has parent -1, so
// the root of 7 is 5. If 5 is not in infos or lacks the flag, 7 is its own root.
qint64 removalRootOf(qint64 id, const QHash<qint64, AbstractDownloadPersistentInfo>& infos)
{
    qint64 root = id;
    QSet<qint64> seen{id};
    for (;;) {
        const qint64 parent = infos.value(root).parentDownloadId;
        const auto it = infos.constFind(parent);
        // The seen set ends the climb if the parent links form a loop.
        if (parent == -1 || it == infos.cend() || !(it->flags & AbstractDownloadPersistentInfo::FlagOwnsFolder) || seen.contains(parent))
            return root;
        seen.insert(parent);
        root = parent;
    }
}
} // namespace

AbstractDownloadsFilesRemover::AbstractDownloadsFilesRemover(QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                                             QObject* parent)
    : QObject(parent), m_fileOpsThreads(std::move(fileOpsThreads))
{
    if (m_fileOpsThreads)
        connect(m_fileOpsThreads.data(), &QtFileOpsThreadsManager::fileRemoveTaskRunning, this,
                &AbstractDownloadsFilesRemover::onTaskRunning);
}

AbstractDownloadsFilesRemover::~AbstractDownloadsFilesRemover() = default;

void AbstractDownloadsFilesRemover::removeFiles(QHash<qint64, AbstractDownloadPersistentInfo> infos,
                                                bool moveFilesToTrash)
{
    if (!m_fileOpsThreads)
        return;
    // A member whose folder is not its root's gets a task of its own: its
    // names are relative to its own folder and must be removed there.
    QList<FilesRemoveTask> tasks;
    // The returned reference is valid only until the next append to the list, so it must be used
    // before taskFor is called again.
    const auto taskFor = [&tasks](qint64 rootId, const QString& folder) -> FilesRemoveTask& {
        for (FilesRemoveTask& t : tasks) {
            if (t.rootId == rootId && isSamePath(t.folder, folder))
                return t;
        }
        tasks.append(FilesRemoveTask{rootId, folder, {}, false});
        return tasks.last();
    };
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const AbstractDownloadPersistentInfo& info = it.value();
        if (info.destination.type != DdtFolder)
            continue;
        const QString& folder = info.destination.path;
        // A relative path would be resolved against the process's working directory, so files in
        // an unrelated place could be hit.
        if (folder.isEmpty() || QDir::isRelativePath(folder)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsFilesRemover]: WARNING: download " << it.key()
                            << " has no absolute folder, its files stay: \"" << folder << "\"";
            continue;
        }
        const qint64 rootId = removalRootOf(it.key(), infos);
        const AbstractDownloadPersistentInfo& root = *infos.constFind(rootId);
        const bool inRootFolder = isSamePath(folder, root.destination.path);
        // Members in the root's folder use the root's spelling of the path.
        FilesRemoveTask& task = taskFor(rootId, inRootFolder ? root.destination.path : folder);
        // A child inside the root's folder has no say in whether that folder goes; only the root
        // decides. For a folder outside it, one owning member is enough.
        if (it.key() == rootId || !inRootFolder)
            task.removeFolder = task.removeFolder || (info.flags & AbstractDownloadPersistentInfo::FlagOwnsFolder);
        for (const auto& file : info.files) {
            // Files never created are left out, so an existing file of the same name is not put on
            // the list. A non-empty temporary path takes the place of the final one.
            if (file.isCreated())
                task.files.append(file.tmpPath.isEmpty() ? file.path : file.tmpPath);
        }
    }

    for (const FilesRemoveTask& task : std::as_const(tasks)) {
        QtAdvancedFilesRemover* remover = m_fileOpsThreads->filesRemover(task.folder);
        // Skipped before an id is taken, since a registered task that never starts would keep the
        // running state on for good.
        if (!remover)
            continue;
        if (!task.files.isEmpty()) {
            int flags = 2 | 4;
            // Value 1 is added when the folder is to go and 8 for the trash: an owned folder moved
            // to the trash gives 2 + 4 + 1 + 8 = 15.
            if (task.removeFolder)
                flags |= 1;
            if (moveFilesToTrash)
                flags |= 8;
            const qint64 taskId = m_fileOpsThreads->nextTaskId();
            // Registered before the remover is called, so an end report cannot arrive for an id
            // that is still unknown.
            startTask(taskId);
            remover->remove(taskId, task.folder, task.files, QtAdvancedFilesRemover::RemoveFlags::fromInt(flags));
        } else if (task.removeFolder && QFileInfo(task.folder).isDir()) {
            const qint64 taskId = m_fileOpsThreads->nextTaskId();
            startTask(taskId);
            remover->removeEmptyFolder(taskId, task.folder);
        }
    }
}

void AbstractDownloadsFilesRemover::startTask(qint64 taskId)
{
    // Read before the insert, so that only the step from no tasks to one is signalled.
    const bool wasIdle = m_runningTaskIds.isEmpty();
    m_runningTaskIds.insert(taskId);
    if (wasIdle)
        emit running(true);
}

void AbstractDownloadsFilesRemover::onTaskRunning(qlonglong taskId, bool isRunning)
{
    // Removals started elsewhere on the same threads are not ours.
    if (isRunning || !m_runningTaskIds.remove(taskId))
        return;
    if (m_runningTaskIds.isEmpty())
        emit running(false);
}
