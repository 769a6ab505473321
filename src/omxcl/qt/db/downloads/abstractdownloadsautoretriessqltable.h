#pragma once

#include <QHash>
#include "inet/qt/download/downloadautoretrystate.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsAutoRetries": downloads in the automatic-retry cycle.
class AbstractDownloadsAutoRetriesSqlTable : public SqlEasyTableManager<AbstractDownloadsAutoRetriesSqlTable>
{
public:
    explicit AbstractDownloadsAutoRetriesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, DownloadAutoRetryState> readAll();
    // The due time is kept to the whole second.
    bool save(qint64 downloadId, const DownloadAutoRetryState& state);
    bool remove(qint64 downloadId);
};
