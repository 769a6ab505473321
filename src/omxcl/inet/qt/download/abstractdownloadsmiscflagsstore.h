#pragma once

#include <QHash>
#include <QtGlobal>

// The stored word of misc flags of each download, one row per download.
class AbstractDownloadsMiscFlagsStore
{
public:
    virtual ~AbstractDownloadsMiscFlagsStore() = default;

    // Rows whose key is no number are left out.
    virtual QHash<qint64, quint64> readAll() = 0;
    virtual bool write(qint64 downloadId, quint64 flags) = 0;
    virtual bool remove(qint64 downloadId) = 0;
    virtual bool beginTransaction() = 0;
    virtual bool endTransaction(bool commit = true) = 0;
};
