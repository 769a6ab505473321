/*
 * Keeps a list of reference-counted folder records and brings the back end's watches into line
 * with it. watch() and unwatch() edit the records under m_mutex; where a watch has to start or the
 * list of watched storages may change, a short timer in the object's own thread runs
 * updateWatched(). A watched record whose storage is unmounted gets the id -1 and keeps its root
 * path, by which a later mount finds it again.
 */
#include "qt/misc/qteasyfilesystemwatcher.h"

#include "fs/qt/utils.h"
#include "qt/misc/abstractfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QThread>
#include <QTimer>

// Takes ownership of the back end, which is held in a unique_ptr.
QtEasyFileSystemWatcher::QtEasyFileSystemWatcher(AbstractFileSystemWatcher* backend,
                                                 QSharedPointer<QtStoragesMonitor> storages,
                                                 QSharedPointer<QtForbiddenStoragesManager> forbidden,
                                                 QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_storages(std::move(storages)),
      m_forbidden(std::move(forbidden)),
      m_updateTimer(new QTimer(this))
{
    m_updateTimer->setSingleShot(true);
    // Each start() begins the 5 ms anew, so a burst of watch() calls ends in a single pass over
    // the records.
    m_updateTimer->setInterval(5);
    connect(m_updateTimer, &QTimer::timeout, this, &QtEasyFileSystemWatcher::updateWatched);
    connect(m_storages.data(), &QtStoragesMonitor::storageMounted, this, &QtEasyFileSystemWatcher::onStorageMounted);
    connect(m_backend.get(), &AbstractFileSystemWatcher::changed, this, &QtEasyFileSystemWatcher::changed);
    // Queued because backendRemove() is called with m_mutex held and onPathUnwatched() locks it as
    // well: a direct call from inside the removal would deadlock.
    connect(m_backend.get(), &AbstractFileSystemWatcher::pathRemoved, this, &QtEasyFileSystemWatcher::onPathUnwatched,
            Qt::QueuedConnection);
    connect(m_forbidden.data(), &QtForbiddenStoragesManager::changed, this, &QtEasyFileSystemWatcher::updateWatched);
}

QtEasyFileSystemWatcher::~QtEasyFileSystemWatcher() = default;

// Registrations are made while the mutex is held; the back end re-posts calls
// from other threads to its own.
void QtEasyFileSystemWatcher::backendAdd(const QString& path)
{
    m_backend->addPath(path);
}

void QtEasyFileSystemWatcher::backendRemove(const QString& path)
{
    m_backend->removePath(path);
}

// The caller must hold m_mutex. Indexes come in ascending order, which lets watch() and unwatch()
// remove records from the back without shifting those still to be handled.
QList<int> QtEasyFileSystemWatcher::matchingRecords(int storageId, const QString& folder) const
{
    QList<int> result;
    for (int i = 0; i < m_watched.size(); ++i) {
        if (m_watched.at(i).storageId == storageId
            && !m_backend->commonWatchedFolder(m_watched.at(i).path, folder, true).isEmpty())
            result.append(i);
    }
    return result;
}

// Adds a record or joins the request to the matching ones, which are first folded into a single
// record.
int QtEasyFileSystemWatcher::watch(const QString& path, int options)
{
    if (path.isEmpty())
        return -1;
    const QString folder = canonicalFolderPath(path);
    if (folder.isEmpty())
        return -1;
    const int storageId = m_storages->storageIdOfPath(folder);
    if (storageId == -1)
        return -1;

    bool schedule = false;
    {
        QMutexLocker locker(&m_mutex);
        QList<int> matches = matchingRecords(storageId, folder);
        if (matches.isEmpty()) {
            WatchedPath record;
            record.path = folder;
            record.options = options;
            record.refCount = 1;
            record.storageId = storageId;
            // Kept for the time after an unmount, when the id is gone and onStorageMounted() has
            // only the root to go by.
            record.storageRootPath = m_storages->storageInfo(storageId).rootPath();
            m_watched.append(record);
            schedule = true;
        } else {
            // Prefers a record whose path already is the common folder, so its watch need not
            // move; otherwise the first match stays the keeper.
            int keeper = matches.first();
            for (int k = matches.size() - 1; k >= 1; --k) {
                const WatchedPath& m = m_watched.at(matches.at(k));
                if (m.path == m_backend->commonWatchedFolder(m.path, folder, true)) {
                    keeper = matches.at(k);
                    break;
                }
            }
            // Merge the others into the keeper, highest index first so indexes stay valid.
            for (int k = matches.size() - 1; k >= 0; --k) {
                const int index = matches.at(k);
                if (index == keeper)
                    continue;
                // The keeper takes over the other counts, so the watches of earlier callers stay
                // accounted for.
                m_watched[keeper].refCount += m_watched.at(index).refCount;
                if (m_watched.at(index).watching)
                    backendRemove(m_watched.at(index).path);
                m_watched.removeAt(index);
                // With matches 1, 3, 5 and keeper 3, removing 5 changes nothing, while removing 1
                // moves the keeper down to 2.
                if (index < keeper)
                    --keeper;
            }
            WatchedPath& record = m_watched[keeper];
            ++record.refCount;
            const QString common = m_backend->commonWatchedFolder(record.path, folder, true);
            // The record moves to the common folder when that differs from its own. A running
            // watch is exchanged at once; an idle one is left to updateWatched(), which reads the
            // new path.
            if (common != record.path) {
                if (record.watching) {
                    backendRemove(record.path);
                    backendAdd(common);
                } else {
                    schedule = true;
                }
                record.path = common;
            } else {
                schedule = true;
            }
        }
    }
    if (schedule)
        scheduleUpdateWatched();
    // An id does not mean that the watch is on yet: a new record waits for the timer, and for as
    // long as its storage is forbidden.
    return storageId;
}

void QtEasyFileSystemWatcher::unwatch(int storageId, const QString& path)
{
    if (path.isEmpty())
        return;
    // Falls back on the path as given when there is no canonical form, so a record can still be
    // matched and released.
    QString folder = canonicalFolderPath(path);
    if (folder.isEmpty())
        folder = path;
    bool schedule = false;
    {
        QMutexLocker locker(&m_mutex);
        const QList<int> matches = matchingRecords(storageId, folder);
        for (int k = matches.size() - 1; k >= 0; --k) {
            WatchedPath& record = m_watched[matches.at(k)];
            // A count of 2 becomes 1 and the record stays; a count of 1 becomes 0 and the record
            // goes, with its watch if one is running.
            if (--record.refCount > 0)
                continue;
            if (record.watching) {
                backendRemove(record.path);
                schedule = true;
            }
            m_watched.removeAt(matches.at(k));
        }
    }
    if (schedule)
        scheduleUpdateWatched();
}

bool QtEasyFileSystemWatcher::isWatchingStorage(int storageId) const
{
    QMutexLocker locker(&m_mutex);
    // Answers from the set last computed by updateWatchingStoragesList(), so it may still be false
    // right after watch().
    return m_watchedStorages.contains(storageId);
}

QList<QtEasyFileSystemWatcher::WatchedPath> QtEasyFileSystemWatcher::watchedPaths() const
{
    QMutexLocker locker(&m_mutex);
    return m_watched;
}

void QtEasyFileSystemWatcher::scheduleUpdateWatched()
{
    // A QTimer can be started only in its own thread. The call is re-posted by name, which works
    // only while this method is a slot.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "scheduleUpdateWatched", Qt::QueuedConnection);
        return;
    }
    m_updateTimer->start();
}

void QtEasyFileSystemWatcher::updateWatched()
{
    QStringList started;
    {
        QMutexLocker locker(&m_mutex);
        for (WatchedPath& record : m_watched) {
            // A record may be watched while its storage is mounted (id not -1) and not forbidden.
            const bool usable = record.storageId != -1 && !m_forbidden->isForbidden(record.storageId);
            if (record.watching && !usable) {
                record.watching = false;
                // The storage keeps its id here, so this flag keeps it listed as watched until the
                // back end reports the removal to onPathUnwatched().
                record.removalPending = true;
                backendRemove(record.path);
            } else if (!record.watching && usable) {
                record.watching = true;
                record.removalPending = false;
                backendAdd(record.path);
                started.append(record.path);
            }
        }
    }
    // Called after the lock is released, since it takes the same mutex.
    updateWatchingStoragesList();
    // A user that looked before the watch began (a rescan at a mount) missed
    // what came meanwhile: it looks once more now that the watch is on.
    for (const QString& path : std::as_const(started))
        emit changed(path);
}

void QtEasyFileSystemWatcher::onStorageMounted(int id, bool mounted, QString rootPath)
{
    bool changedRecord = false;
    {
        QMutexLocker locker(&m_mutex);
        for (WatchedPath& record : m_watched) {
            // A record left with id -1 and root "/media/disk" gets id 7 when that root is mounted
            // as storage 7; the scheduled pass then starts its watch.
            if (mounted && record.storageId == -1 && record.storageRootPath == rootPath) {
                record.storageId = id;
                changedRecord = true;
            } else if (!mounted && record.storageId == id && record.watching) {
                // With id -1 the record no longer counts for any storage, so the next list update
                // reports the storage as unwatched without waiting for the back end.
                record.storageId = -1;
                record.watching = false;
                record.removalPending = true;
                backendRemove(record.path);
                changedRecord = true;
            }
        }
    }
    if (changedRecord)
        scheduleUpdateWatched();
}

void QtEasyFileSystemWatcher::onPathUnwatched(QString path)
{
    {
        QMutexLocker locker(&m_mutex);
        for (WatchedPath& record : m_watched) {
            // One report settles one pending removal. After an unwatch() the record is already
            // gone, nothing matches, and the list is just computed again.
            if (record.removalPending && record.path == path) {
                record.removalPending = false;
                break;
            }
        }
    }
    updateWatchingStoragesList();
}

void QtEasyFileSystemWatcher::updateWatchingStoragesList()
{
    QSet<int> added, removed;
    {
        QMutexLocker locker(&m_mutex);
        QSet<int> now;
        for (const WatchedPath& record : std::as_const(m_watched)) {
            if (record.storageId != -1 && (record.watching || record.removalPending))
                now.insert(record.storageId);
        }
        // With {1, 2} before and {2, 3} now, added is {3} and removed is {1}.
        added = now - m_watchedStorages;
        removed = m_watchedStorages - now;
        m_watchedStorages = now;
    }
    // Emitted without the lock and after the set is replaced, so a slot can call
    // isWatchingStorage() and get the new answer.
    for (int id : std::as_const(added))
        emit watchingStorage(id, true);
    for (int id : std::as_const(removed))
        emit watchingStorage(id, false);
}
