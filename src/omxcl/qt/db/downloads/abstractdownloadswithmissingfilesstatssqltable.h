#pragma once

#include <QDateTime>
#include <QHash>
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsWithMissingFilesStats": since when a download's files are missing.
class AbstractDownloadsWithMissingFilesStatsSqlTable
    : public SqlEasyTableManager<AbstractDownloadsWithMissingFilesStatsSqlTable>
{
public:
    explicit AbstractDownloadsWithMissingFilesStatsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, QDateTime> readAll();
    // Kept to the whole second.
    bool save(qint64 downloadId, const QDateTime& since);
    bool remove(qint64 downloadId);
};
