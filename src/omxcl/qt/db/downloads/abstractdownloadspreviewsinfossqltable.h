#pragma once

#include <QHash>
#include <QList>
#include <utility>
#include "inet/qt/download/abstractdownloadpreviewsinfo.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsPreviews": the ids of a download's stored preview images.
class AbstractDownloadsPreviewsInfosSqlTable : public SqlEasyTableManager<AbstractDownloadsPreviewsInfosSqlTable>
{
public:
    explicit AbstractDownloadsPreviewsInfosSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, AbstractDownloadPreviewsInfo> readAll();
    bool save(qint64 id, const AbstractDownloadPreviewsInfo& info);
    // Many rows through one prepared statement; the caller holds the transaction.
    bool save(const QList<std::pair<qint64, AbstractDownloadPreviewsInfo>>& rows);
    bool remove(qint64 id);
};
