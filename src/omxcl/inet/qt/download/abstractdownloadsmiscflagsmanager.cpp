#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"

AbstractDownloadsMiscFlagsManager::AbstractDownloadsMiscFlagsManager(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsMiscFlagsManager::~AbstractDownloadsMiscFlagsManager() = default;

bool AbstractDownloadsMiscFlagsManager::hasFlags(qint64 id, int mask) const
{
    QMutexLocker locker(&m_mutex);
    return m_flags.value(id) & mask;
}

void AbstractDownloadsMiscFlagsManager::setFlags(qint64 id, int flags, bool set)
{
    QMutexLocker locker(&m_mutex);
    const int current = m_flags.value(id);
    const int next = set ? current | flags : current & ~flags;
    if (next)
        m_flags.insert(id, next);
    else
        m_flags.remove(id);
}
