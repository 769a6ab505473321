#pragma once

#include <QDateTime>
#include <QList>
#include <utility>
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsWithMissingFilesStats": since when a download's files are missing.
class AbstractDownloadsWithMissingFilesStatsSqlTable
    : public SqlEasyTableManager<AbstractDownloadsWithMissingFilesStatsSqlTable>
{
public:
    explicit AbstractDownloadsWithMissingFilesStatsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // In id order, each id once (the table's key is its rowid).
    QList<std::pair<qint64, QDateTime>> readAll();
    // Kept to the whole second.
    bool save(qint64 downloadId, const QDateTime& since);
    // Many rows through one prepared statement; false when one failed.
    bool save(const QList<std::pair<qint64, QDateTime>>& rows);
    bool remove(qint64 downloadId);
};
