#pragma once

#include "data/qt/qtidorderedtable.h"

#include <QList>
#include <utility>

// The last known flags word of every download, for the two flag trackers:
// what changed since, in the three parallel lists of flagsChanged.
class DownloadsFlagsMemory
{
public:
    struct Changes
    {
        QList<qint64> ids;
        QList<quint64> prevFlags;
        QList<quint64> currentFlags;
    };

    // An id not known yet counts as having had 0.
    void note(qint64 id, quint64 current, Changes& changes);
    // note() for each of `ids` (rising order or not) with its word of `current`.
    Changes note(const QList<qint64>& ids, const QList<quint64>& current);
    // Replaces everything with `current`, id and word pairs in any order (of
    // equal ids the last counts); ids that went are not reported. The changes
    // come in rising id order.
    Changes reset(const QList<std::pair<qint64, quint64>>& current);
    void forget(const QList<qint64>& ids);

private:
    // Flat and in id order: the start notes every download, mostly in rising
    // order, where a hash grew and rehashed a hundred thousand times over.
    QtIdOrderedTable<quint64> m_flags;
};
