/*
 * Declares the batch table's columns and turns its rows into BatchDownloadInfo records keyed by
 * Id. The base class constructor uses the declaration to create or extend the table, and
 * batchDownloads() then reads through selectAll().
 */
#include "batchdownloadsprovider.h"

// The names must match those that batchDownloads() asks for: a name the table lacks gives an empty
// value there, not an error.
QList<AppDbProviderColumn> BatchDownloadsProvider::columns()
{
    return {{QStringLiteral("Id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("Name"), QStringLiteral("TEXT"), false},
            {QStringLiteral("Url"), QStringLiteral("TEXT"), false},
            {QStringLiteral("Folder"), QStringLiteral("TEXT"), false},
            {QStringLiteral("Comment"), QStringLiteral("TEXT"), false},
            {QStringLiteral("CreationDate"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("MaxRunningDownloads"), QStringLiteral("INTEGER"), false}};
}

QHash<qint32, BatchDownloadInfo> BatchDownloadsProvider::batchDownloads()
{
    QHash<qint32, BatchDownloadInfo> batches;
    AppDbSelectResult result = selectAll();
    if (!result.ok)
        return batches;
    while (result.query.next()) {
        BatchDownloadInfo batch;
        batch.name = result.value(QStringLiteral("Name")).toString();
        batch.url = result.value(QStringLiteral("Url")).toString();
        batch.folder = result.value(QStringLiteral("Folder")).toString();
        batch.comment = result.value(QStringLiteral("Comment")).toString();
        // Stored as milliseconds since 1970 UTC, so 1000 is one second past the epoch and NULL,
        // read as 0, is the epoch itself.
        batch.creationDate = QDateTime::fromMSecsSinceEpoch(result.value(QStringLiteral("CreationDate")).toLongLong());
        batch.maxRunningDownloads = result.value(QStringLiteral("MaxRunningDownloads")).toInt();
        batches.insert(result.value(QStringLiteral("Id")).toInt(), batch);
    }
    return batches;
}
