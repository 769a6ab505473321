/*
 * Compares incoming flags words with the remembered ones and hands back the differences as three
 * lists filled in step, so that index i means the same download in each. An unknown id reads as 0,
 * so a first word of 0 is no change and takes no entry. The memory is updated in the same pass, so
 * repeating a call with equal words reports nothing.
 */
#include "downloadsflagsmemory.h"

#include <algorithm>
#include <functional>
#include <utility>

void DownloadsFlagsMemory::note(qint64 id, quint64 current, Changes& changes)
{
    quint64* known = m_flags.find(id);
    const quint64 prev = known ? *known : 0;
    if (prev == current)
        return;
    // Inserted only once a change is certain: an unknown id with word 0 has returned above.
    if (!known)
        known = m_flags.findOrInsert(id).first;
    changes.ids.append(id);
    changes.prevFlags.append(prev);
    changes.currentFlags.append(current);
    *known = current;
}

DownloadsFlagsMemory::Changes DownloadsFlagsMemory::note(const QList<qint64>& ids, const QList<quint64>& current)
{
    Changes changes;
    // The longer list's surplus is ignored.
    const qsizetype count = std::min(ids.size(), current.size());
    // Nothing known yet, as at the start's announcement of every download:
    // the words that are not 0 are the memory and the changes, taken at once.
    const auto end = ids.cbegin() + count;
    // adjacent_find looks for a neighbour pair that does not rise: 3, 5, 9 passes, while 3, 5, 5
    // goes through the loop below, where the later word of 5 is compared with the earlier.
    if (m_flags.isEmpty() && std::adjacent_find(ids.cbegin(), end, std::greater_equal<qint64>()) == end) {
        QList<std::pair<qint64, quint64>> known;
        known.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            if (current[i] != 0)
                known.append({ids[i], current[i]});
        }
        changes.ids.reserve(known.size());
        changes.prevFlags.fill(0, known.size());
        changes.currentFlags.reserve(known.size());
        for (const auto& [id, word] : std::as_const(known)) {
            changes.ids.append(id);
            changes.currentFlags.append(word);
        }
        m_flags.assign(known);
        return changes;
    }
    for (qsizetype i = 0; i < count; ++i)
        note(ids[i], current[i], changes);
    return changes;
}

DownloadsFlagsMemory::Changes DownloadsFlagsMemory::reset(const QList<std::pair<qint64, quint64>>& current)
{
    // The old table is moved out first, as the comparison below needs it after m_flags has been
    // refilled.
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
