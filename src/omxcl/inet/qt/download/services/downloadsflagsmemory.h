#pragma once

#include <QHash>
#include <QList>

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
    // Replaces everything with `current`; ids that went are not reported.
    Changes reset(QHash<qint64, quint64> current);
    void forget(const QList<qint64>& ids);

private:
    QHash<qint64, quint64> m_flags;
};
