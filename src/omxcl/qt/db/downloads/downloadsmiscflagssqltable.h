#pragma once

#include <QHash>
#include <QList>
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsMiscFlags": a further word of flag bits per download.
class DownloadsMiscFlagsSqlTable : public SqlEasyTableManager<DownloadsMiscFlagsSqlTable>
{
public:
    explicit DownloadsMiscFlagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, qint64> readAll(bool* allRowsValid = nullptr);
    bool save(qint64 downloadId, qint64 flags);
    // In one transaction; true when every removal ran.
    bool remove(const QList<qint64>& ids);
};
