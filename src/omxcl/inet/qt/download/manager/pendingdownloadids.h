#pragma once

#include <QList>
#include <algorithm>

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

} // namespace PendingDownloadIds
