/*
 * Finds how many bytes are available on the storage of a path, for a direct caller or through a
 * signal. bytesAvailable asks about the path itself, then about its nearest existing path, and
 * last the storages monitor. asyncBytesAvailable gives the same figure, but first moves a call
 * made in another thread to the object's own.
 */
#include "abstractdownloadsstoragesavailablespacemanager.h"

#include "fs/qt/utils.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QDir>
#include <QStorageInfo>
#include <QThread>
#include <utility>

AbstractDownloadsStoragesAvailableSpaceManager::AbstractDownloadsStoragesAvailableSpaceManager(
    QSharedPointer<QtStoragesMonitor> storages, QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecords, QObject* parent)
    : QObject(parent),
      m_storages(std::move(storages)),
      m_downloadsTracker(std::move(downloadsTracker)),
      m_infosKeeper(std::move(infosKeeper)),
      m_moveFilesManager(std::move(moveFilesManager)),
      m_scheduleRecords(std::move(scheduleRecords))
{
}

void AbstractDownloadsStoragesAvailableSpaceManager::asyncBytesAvailable(const QString& path)
{
    if (QThread::currentThread() != thread()) {
        // The queued call keeps its own copy of the path and runs this method again from the
        // object's event loop, where the thread check no longer holds.
        QMetaObject::invokeMethod(this, "asyncBytesAvailable", Qt::QueuedConnection, Q_ARG(QString, path));
        return;
    }
    emit bytesAvailableResult(path, bytesAvailable(path));
}

qint64 AbstractDownloadsStoragesAvailableSpaceManager::bytesAvailable(const QString& path) const
{
    // A relative path would be measured against whatever folder the program runs in.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return -1;
    QStorageInfo info(path);
    // A folder that a download has yet to create has no storage info of its own, so an existing
    // path near it stands in.
    if (!info.isValid())
        info = QStorageInfo(nearestExistingPath(path));
    if (!info.isValid() && m_storages) {
        const int id = m_storages->storageIdByPath(path);
        if (id == -1)
            return -1;
        info = m_storages->storageInfo(id, true);
    }
    return info.isValid() ? info.bytesAvailable() : -1;
}
