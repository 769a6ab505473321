#pragma once

#include <QList>
#include <algorithm>
#include <iterator>

// Ids held back while a keeper's announcements are suspended: sorted, each once.
namespace PendingDownloadIds {

inline bool contains(const QList<qint64>& pending, qint64 id)
{
    return std::binary_search(pending.cbegin(), pending.cend(), id);
}

inline void insert(QList<qint64>& pending, qint64 id)
{
    auto it = std::lower_bound(pending.begin(), pending.end(), id);
    if (it == pending.end() || *it != id)
        pending.insert(it, id);
}

// Many ids at once, but those in `skip`: sorted and merged in one pass, where
// an insert each would shift the list once per id (a pass over 100,000
// downloads comes in hash order).
inline void insertMany(QList<qint64>& pending, const QList<qint64>& ids, const QList<qint64>* skip = nullptr)
{
    if (ids.size() < 16) {
        for (qint64 id : ids) {
            if (!skip || !contains(*skip, id))
                insert(pending, id);
        }
        return;
    }
    QList<qint64> sorted;
    sorted.reserve(ids.size());
    for (qint64 id : ids) {
        if (!skip || !contains(*skip, id))
            sorted.append(id);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (pending.isEmpty()) {
        pending = std::move(sorted);
        return;
    }
    QList<qint64> merged;
    merged.reserve(pending.size() + sorted.size());
    std::set_union(pending.cbegin(), pending.cend(), sorted.cbegin(), sorted.cend(), std::back_inserter(merged));
    pending = std::move(merged);
}

} // namespace PendingDownloadIds
