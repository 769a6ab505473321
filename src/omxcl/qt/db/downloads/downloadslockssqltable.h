#pragma once

#include <QList>
#include "inet/qt/download/downloadlockrecord.h"
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsLocks": locks on downloads that outlive the program.
class DownloadsLocksSqlTable : public SqlEasyTableManager<DownloadsLocksSqlTable>
{
public:
    explicit DownloadsLocksSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Empty, without a log line, when the table cannot be read; rows whose
    // ids are not integers are skipped.
    QList<DownloadLockRecord> loadAll();
    bool save(const DownloadLockRecord& record);
    bool remove(qint64 lockId);
};
