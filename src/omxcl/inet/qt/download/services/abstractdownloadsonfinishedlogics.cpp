/*
 * Reacts to the tracker's downloadsFinished signal by running up to three clean-up steps on the
 * finished ids: priority back to normal, schedule records removed and, if switched on, local
 * service files sent to the trash. The steps share no results, and each one returns early when the
 * collaborator it needs was not supplied. File removal is only queued here, so the slot returns
 * without knowing how it went.
 */
#include "abstractdownloadsonfinishedlogics.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/file/qtadvancedfilesremover.h"
#include "qt/file/qtfileopsthreadsmanager.h"

#include <QPair>
#include <QUrl>

AbstractDownloadsOnFinishedLogics::AbstractDownloadsOnFinishedLogics(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsTracker> tracker,
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecords,
    QSharedPointer<QtFileOpsThreadsManager> fileThreads, QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_infosChanger(std::move(infosChanger)),
      m_scheduleRecords(std::move(scheduleRecords)),
      m_fileThreads(std::move(fileThreads))
{
    // The tracker is used for this connection only and is not kept as a member, so this object
    // does not prolong its lifetime.
    connect(tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &AbstractDownloadsOnFinishedLogics::onDownloadsFinished);
}

AbstractDownloadsOnFinishedLogics::~AbstractDownloadsOnFinishedLogics() = default;

void AbstractDownloadsOnFinishedLogics::onDownloadsFinished(QList<qint64> ids)
{
    resetPriorities(ids);
    dropSchedules(ids);
    if (m_deleteLocalServiceFiles)
        trashLocalServiceFiles(ids);
}

void AbstractDownloadsOnFinishedLogics::resetPriorities(const QList<qint64>& ids)
{
    if (!m_infosChanger)
        return;
    // A record with one meaningful field: the Priority mask given to updateWith names that field,
    // and the rest of the record stays at its defaults. An id for which no changer is returned is
    // skipped.
    AbstractDownloadPersistentInfo normal;
    normal.priority = NormalPriority;
    for (qint64 id : ids) {
        // The manager's changer takes the children along, at every depth.
        if (const auto changer = m_infosChanger->downloadInfoChanger(id))
            changer->updateWith(normal, AbstractDownloadPersistentInfo::Priority, BfumSet);
    }
}

void AbstractDownloadsOnFinishedLogics::dropSchedules(const QList<qint64>& ids)
{
    if (!m_scheduleRecords)
        return;
    for (qint64 id : ids)
        m_scheduleRecords->remove(id);
}

void AbstractDownloadsOnFinishedLogics::trashLocalServiceFiles(const QList<qint64>& ids)
{
    if (!m_fileThreads)
        return;
    QList<QString> paths;
    {
        // The read lock covers only the collecting of paths. They are copied into a local list so
        // that the lock is already released when the file threads are called.
        const auto lock = m_infosKeeper->readLock();
        for (qint64 id : ids) {
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            if (ref.isNull() || !(ref.info()->flags & FlagLocalServiceFile))
                continue;
            // The flag alone is not enough: the source must also be a file URL with a non-empty
            // path, so a flagged download with an http source has nothing trashed.
            const QUrl& url = ref.info()->source.url;
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.append(url.toLocalFile());
        }
    }
    // The removals are queued to the file threads; their outcome is the remover's to report.
    for (const QString& path : std::as_const(paths)) {
        if (QtAdvancedFilesRemover* remover = m_fileThreads->filesRemover(path))
            remover->removeFileIfExists(m_fileThreads->nextTaskId(), path, QtAdvancedFilesRemover::MoveToRecycleBin);
    }
}
