/*
 * Joins the flags store interface to the generic SQL table helper, which gets the table's name and
 * columns from the class passed as its template argument.
 */
#pragma once

#include "inet/qt/download/abstractdownloadsmiscflagsstore.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsMiscFlags": the misc flag word of each download.
class DownloadsMiscFlagsSqlTable : public AbstractDownloadsMiscFlagsStore,
                                   public SqlEasyTableManager<DownloadsMiscFlagsSqlTable>
{
public:
    explicit DownloadsMiscFlagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<qint64, quint64> readAll() override;
    bool write(qint64 downloadId, quint64 flags) override;
    bool remove(qint64 downloadId) override;
    // The qualified name selects the helper's method; unqualified, the call would find this
    // override and recurse.
    bool beginTransaction() override { return SqlTableManager::beginTransaction(); }
    bool endTransaction(bool commit = true) override { return SqlTableManager::endTransaction(commit); }
};
