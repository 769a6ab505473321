#include "downloadsflagsmemory.h"

#include <utility>

void DownloadsFlagsMemory::note(qint64 id, quint64 current, Changes& changes)
{
    quint64& known = m_flags[id];
    if (known == current)
        return;
    changes.ids.append(id);
    changes.prevFlags.append(known);
    changes.currentFlags.append(current);
    known = current;
}

DownloadsFlagsMemory::Changes DownloadsFlagsMemory::reset(QHash<qint64, quint64> current)
{
    const QHash<qint64, quint64> old = std::exchange(m_flags, std::move(current));
    Changes changes;
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it) {
        const quint64 prev = old.value(it.key(), 0);
        if (prev == it.value())
            continue;
        changes.ids.append(it.key());
        changes.prevFlags.append(prev);
        changes.currentFlags.append(it.value());
    }
    return changes;
}

void DownloadsFlagsMemory::forget(const QList<qint64>& ids)
{
    for (qint64 id : ids)
        m_flags.remove(id);
}
