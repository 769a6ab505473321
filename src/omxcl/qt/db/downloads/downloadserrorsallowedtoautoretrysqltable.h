#pragma once

#include <QSet>
#include "inet/qt/download/downloaderrorallowedtoautoretry.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsErrorsAllowedToAutoRetry": error kinds the user wants retried.
class DownloadsErrorsAllowedToAutoRetrySqlTable : public SqlEasyTableManager<DownloadsErrorsAllowedToAutoRetrySqlTable>
{
public:
    explicit DownloadsErrorsAllowedToAutoRetrySqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows without a category or with code 0 stay in the table but are no kind of error.
    QSet<DownloadErrorAllowedToAutoRetry> readAll();
    bool save(const DownloadErrorAllowedToAutoRetry& error);
    bool remove(const DownloadErrorAllowedToAutoRetry& error);
};
