#include "qt/db/downloads/downloadslockssqltable.h"

DownloadsLocksSqlTable::DownloadsLocksSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<DownloadsLocksSqlTable>(std::move(database))
{
}

QString DownloadsLocksSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsLocks");
}

SqlTableManager::Columns DownloadsLocksSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("lockId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("downloadId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("reason"), QStringLiteral("TEXT"), false}};
}

QList<DownloadLockRecord> DownloadsLocksSqlTable::readAll()
{
    QList<DownloadLockRecord> locks;
    auto result = select(QStringLiteral("*"));
    if (!result.ok)
        return locks;
    const int lockId = result.record.indexOf(QStringLiteral("lockId"));
    const int downloadId = result.record.indexOf(QStringLiteral("downloadId"));
    const int reason = result.record.indexOf(QStringLiteral("reason"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        locks.append({q.value(lockId).toLongLong(), q.value(downloadId).toLongLong(), q.value(reason).toString()});
    }
    return locks;
}

bool DownloadsLocksSqlTable::save(const DownloadLockRecord& record)
{
    return replaceRecord({{QStringLiteral("lockId"), record.lockId},
                          {QStringLiteral("downloadId"), record.downloadId},
                          {QStringLiteral("reason"), record.reason}});
}

bool DownloadsLocksSqlTable::remove(qint64 lockId)
{
    return removeRecords({{QStringLiteral("lockId"), lockId}});
}
