/*
 * Gives each mounted volume a numeric id and tells which id a path belongs to. refreshNow()
 * compares the provider's list with the known storages by root path, publishes new tables under
 * m_mutex and then emits removals before additions. m_busy lets one refresh run at a time, while
 * m_mutex guards the tables that lookups read. A lookup can extend the set itself:
 * getOrAddStorageId() hands an unknown root to the provider and refreshes in the calling thread.
 */
#include "qt/misc/qtstoragesmonitor.h"

#include "fs/qt/utils.h"
#include "qt/misc/qtmountedstoragesabstractprovider.h"

#include <QThread>
#include <algorithm>

namespace {

constexpr qint64 s_rootsByPathKeptMs = 1000;

} // namespace

QtStoragesMonitor::QtStoragesMonitor(QSharedPointer<QtMountedStoragesAbstractProvider> provider, QObject* parent)
    : QObject(parent), m_provider(std::move(provider))
{
    // Direct, so refresh() runs in the emitting thread and decides there whether to queue itself.
    connect(m_provider.data(), &QtMountedStoragesAbstractProvider::mountedVolumesChanged, this,
            &QtStoragesMonitor::refresh, Qt::DirectConnection);
    refresh();
}

void QtStoragesMonitor::refresh()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "refresh", Qt::QueuedConnection);
        return;
    }
    refreshNow(false);
}

// Without wait, the call gives up when another refresh is running. With wait, it yields until that
// one ends and then reads the volumes anew, so a root added just before is not missed.
void QtStoragesMonitor::refreshNow(bool wait)
{
    bool expected = false;
    while (!m_busy.compare_exchange_strong(expected, true)) {
        if (!wait)
            return;
        // A failed exchange wrote true into expected; without the reset the next try would succeed
        // against a busy flag.
        expected = false;
        QThread::yieldCurrentThread();
    }
    QList<QStorageInfo> volumes = m_provider->mountedVolumes();
    QMutexLocker locker(&m_mutex);
    // The work is done on copies, so lookups are not held up; m_busy keeps another refresh from
    // replacing the tables meanwhile.
    QMap<int, QStorageInfo> byId = m_storagesById;
    QHash<QString, int> byRoot = m_idsByRoot;
    locker.unlock();

    QList<QPair<int, QString>> removed, added;
    for (auto it = byId.begin(); it != byId.end();) {
        const QString root = it->rootPath();
        auto found = std::find_if(volumes.begin(), volumes.end(),
                                  [&](const QStorageInfo& v) { return v.isValid() && v.rootPath() == root; });
        // A matched volume is blanked, so those still valid after the loop are new. With 4 "/" and
        // 5 "/mnt/a" known and "/" and "/mnt/b" reported, 5 is removed and "/mnt/b" gets a fresh
        // id.
        if (found != volumes.end()) {
            *found = QStorageInfo();
            ++it;
        } else {
            removed.append({it.key(), root});
            byRoot.remove(root);
            it = byId.erase(it);
        }
    }
    for (const QStorageInfo& v : std::as_const(volumes)) {
        if (!v.isValid() || v.rootPath().isEmpty())
            continue;
        const int id = m_nextId.fetch_add(1);
        added.append({id, v.rootPath()});
        byId.insert(id, v);
        byRoot.insert(v.rootPath(), id);
    }
    if (!added.isEmpty() || !removed.isEmpty()) {
        QList<QPair<QString, int>> longest;
        for (auto it = byId.cbegin(); it != byId.cend(); ++it)
            longest.append({it->rootPath(), it.key()});
        // Longest root first lets findStorageId() stop at its first hit: /home/u matches "/home"
        // before "/".
        std::stable_sort(longest.begin(), longest.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        locker.relock();
        m_rootsLongestFirst = longest;
        m_storagesById = byId;
        m_idsByRoot = byRoot;
        // A path cached under its old root may now lie on another mount.
        m_rootsByPath.clear();
        locker.unlock();
    }
    // Cleared before the signals, since a slot that calls getOrAddStorageId() in this thread would
    // otherwise wait forever for the flag.
    m_busy = false;
    for (const auto& [id, root] : std::as_const(removed))
        emit storageMounted(id, false, root);
    for (const auto& [id, root] : std::as_const(added))
        emit storageMounted(id, true, root);
}

int QtStoragesMonitor::findStorageId(const QString& path) const
{
    QMutexLocker locker(&m_mutex);
    // Case-sensitive and by whole components: "/data2" is not on "/data".
    for (const auto& [root, id] : m_rootsLongestFirst) {
        if (isPathInside(path, root))
            return id;
    }
    return -1;
}

int QtStoragesMonitor::getOrAddStorageId(const QString& path)
{
    if (path.isEmpty())
        return -1;
    // Mount points nest here ("/" holds "/dev/shm"), so a known root that begins
    // the path is not enough: the path's own storage decides.
    const QString existing = nearestExistingPath(path);
    const QString root = rootOfExistingPath(existing);
    // When the system names no root, the longest known root that holds the path decides.
    if (root.isEmpty())
        return findStorageId(path);
    // The first pass looks up the root and, if it is unknown, adds it and refreshes; the second
    // only looks again. A root the provider still does not list gives -1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            QMutexLocker locker(&m_mutex);
            const auto it = m_idsByRoot.constFind(root);
            if (it != m_idsByRoot.constEnd())
                return *it;
        }
        if (attempt == 0) {
            m_provider->addStorageOfPath(root);
            refreshNow(true);
        }
    }
    return -1;
}

QString QtStoragesMonitor::rootOfExistingPath(const QString& existing)
{
    {
        QMutexLocker locker(&m_mutex);
        // The cache expires as a whole, counted from its last clearing: an entry added after 900
        // ms is kept for only about 100 ms more.
        if (!m_rootsByPathAge.isValid() || m_rootsByPathAge.elapsed() > s_rootsByPathKeptMs) {
            m_rootsByPath.clear();
            m_rootsByPathAge.start();
        }
        if (const auto it = m_rootsByPath.constFind(existing); it != m_rootsByPath.constEnd())
            return *it;
    }
    // Asked without the lock, because a slow file system would otherwise block every other lookup.
    const QStorageInfo info(existing);
    if (!info.isValid() || info.rootPath().isEmpty())
        return {};
    const QString root = info.rootPath();
    QMutexLocker locker(&m_mutex);
    m_rootsByPath.insert(existing, root);
    return root;
}

int QtStoragesMonitor::storageIdOfPath(const QString& path)
{
    const int id = getOrAddStorageId(path);
    if (id != -1)
        return id;
    const QString canonical = canonicalFolderPath(path);
    // The same text would not give a new answer. A differing canonical path is looked up among the
    // known storages only; nothing is added for it.
    if (canonical == path)
        return -1;
    return findStorageId(canonical);
}

QStorageInfo QtStoragesMonitor::storageInfo(int id, bool refreshFirst)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_storagesById.find(id);
    if (it == m_storagesById.end())
        return QStorageInfo();
    // Refreshes the stored entry itself, so later calls without refreshFirst see the new figures
    // too.
    if (refreshFirst)
        it->refresh();
    return *it;
}

QMap<int, QStorageInfo> QtStoragesMonitor::storages(bool refreshFirst)
{
    QMutexLocker locker(&m_mutex);
    if (refreshFirst) {
        for (auto& info : m_storagesById)
            info.refresh();
    }
    return m_storagesById;
}

bool QtStoragesMonitor::hasStorage(int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_storagesById.contains(id);
}
