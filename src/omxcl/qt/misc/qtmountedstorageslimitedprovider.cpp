/*
 * Keeps a cached volume list under one mutex and rebuilds it in refresh(), where construction, a
 * mode change and a newly added root all end. Readers get the cached list, so a mount shows up
 * only after a refresh.
 */
#include "qt/misc/qtmountedstorageslimitedprovider.h"

#include "fs/qt/utils.h"

QtMountedStoragesLimitedProvider::QtMountedStoragesLimitedProvider(QObject* parent)
    : QtMountedStoragesAbstractProvider(parent)
{
    const QString root = QStorageInfo::root().rootPath();
    if (!root.isEmpty())
        m_roots.insert(root);
    refresh();
}

void QtMountedStoragesLimitedProvider::setMode(int mode)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_mode == mode)
            return;
        m_mode = mode;
    }
    // refresh() takes the same non-recursive mutex, so the inner block has to release it first.
    refresh();
}

QList<QStorageInfo> QtMountedStoragesLimitedProvider::mountedVolumes()
{
    QMutexLocker locker(&m_mutex);
    return m_volumes;
}

void QtMountedStoragesLimitedProvider::addStorageOfPath(QString path)
{
    {
        QMutexLocker locker(&m_mutex);
        const QString root = QStorageInfo(nearestExistingPath(path)).rootPath();
        if (root.isEmpty() || m_roots.contains(root))
            return;
        m_roots.insert(root);
    }
    refresh();
}

void QtMountedStoragesLimitedProvider::refresh()
{
    QMutexLocker locker(&m_mutex);
    QList<QStorageInfo> volumes;
    if (m_mode == 1) {
        for (const QString& root : std::as_const(m_roots)) {
            QStorageInfo info(root);
            // A mount point that is gone leaves its folder on the parent volume.
            if (info.isValid() && info.isReady() && info.rootPath() == root)
                volumes.append(info);
        }
    } else {
        volumes = QStorageInfo::mountedVolumes();
    }
    // Equality here means the same volumes, not the same free space, so a change in usage alone
    // emits nothing.
    if (volumes == m_volumes)
        return;
    m_volumes = volumes;
    // Unlocked before the signal, so a directly connected slot can call mountedVolumes() without a
    // deadlock.
    locker.unlock();
    emit mountedVolumesChanged();
}
