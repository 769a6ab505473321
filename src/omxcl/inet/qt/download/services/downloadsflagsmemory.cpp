#include "downloadsflagsmemory.h"

#include <utility>

void DownloadsFlagsMemory::note(qint64 id, quint64 current, Changes& changes)
{
    quint64* known = m_flags.find(id);
    const quint64 prev = known ? *known : 0;
    if (prev == current)
        return;
    if (!known)
        known = m_flags.findOrInsert(id).first;
    changes.ids.append(id);
    changes.prevFlags.append(prev);
    changes.currentFlags.append(current);
    *known = current;
}

DownloadsFlagsMemory::Changes DownloadsFlagsMemory::reset(const QList<std::pair<qint64, quint64>>& current)
{
    QtIdOrderedTable<quint64> old = std::exchange(m_flags, {});
    m_flags.assign(current);
    Changes changes;
    m_flags.forEach([&](qint64 id, quint64 flags) {
        const quint64* known = old.find(id);
        const quint64 prev = known ? *known : 0;
        if (prev == flags)
            return;
        changes.ids.append(id);
        changes.prevFlags.append(prev);
        changes.currentFlags.append(flags);
    });
    return changes;
}

void DownloadsFlagsMemory::forget(const QList<qint64>& ids)
{
    m_flags.removeMany(ids);
}
