#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

// The stored word of misc flags of each download, one row per download.
class AbstractDownloadsMiscFlagsStore
{
public:
    virtual ~AbstractDownloadsMiscFlagsStore() = default;

    // Rows whose key is no number are left out.
    virtual QHash<qint64, quint64> readAll() = 0;
    virtual bool save(qint64 downloadId, quint64 flags) = 0;
    // In one transaction; false when any removal or the commit failed.
    virtual bool remove(const QList<qint64>& downloadIds) = 0;
    virtual bool beginTransaction() = 0;
    virtual bool endTransaction() = 0;
};
