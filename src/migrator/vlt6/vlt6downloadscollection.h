#pragma once

#include <QHash>
#include <QList>
#include <QPair>

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

// The new downloads made from old records, in the order they were made.
struct Vlt6DownloadsCollection
{
    QList<QPair<qint64, AbstractDownloadPersistentInfo>> downloads;
    // Old id → new id, one hash per old table: the two tables number apart.
    QHash<qint64, qint64> downloadIds;
    QHash<qint64, qint64> infoRequestIds;
    QList<QPair<qint64, QList<qint32>>> oldTags;

    void merge(const Vlt6DownloadsCollection& other)
    {
        downloads += other.downloads;
        downloadIds.insert(other.downloadIds);
        infoRequestIds.insert(other.infoRequestIds);
        oldTags += other.oldTags;
    }
};
