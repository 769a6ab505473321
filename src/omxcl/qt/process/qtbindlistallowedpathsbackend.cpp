/*
 * Keeps a mutex-guarded map from path to rights mask, which grant fills, revoke removes from and
 * accessMask reads.
 */
#include "qt/process/qtbindlistallowedpathsbackend.h"

#include <QFileInfo>

bool QtBindListAllowedPathsBackend::grant(const QString& path, quint32 accessMask)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QMutexLocker lock(&m_mutex);
    // A second grant of the same path replaces its mask.
    m_binds.insert(path, accessMask);
    return true;
}

void QtBindListAllowedPathsBackend::revoke(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_binds.remove(path);
}

quint32 QtBindListAllowedPathsBackend::accessMask(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_binds.value(path, 0);
}
