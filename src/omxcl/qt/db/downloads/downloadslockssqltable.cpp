/*
 * Keeps lock records in a table keyed by lock id. Because the download id is not marked as key,
 * several locks may name the same download, each with its own reason. Loading checks both ids
 * strictly before a record is handed out, while the reason is taken as whatever text the column
 * yields.
 */
#include "qt/db/downloads/downloadslockssqltable.h"

#include <cmath>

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

namespace {
// A text that is no number and a fraction are not ids.
bool readLocksTableId(const QVariant& value, qint64& id)
{
    // NULL is refused before any conversion, so that it cannot pass for the id 0.
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Double) {
        // QVariant rounds a double when converting it, so 3.5 would become the id 4; it is refused
        // here, while 3.0 goes on and gives 3.
        const double d = value.toDouble();
        if (d != std::trunc(d))
            return false;
    }
    bool ok = false;
    id = value.toLongLong(&ok);
    return ok;
}
}

QList<DownloadLockRecord> DownloadsLocksSqlTable::loadAll()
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
        DownloadLockRecord r;
        // One bad id drops the whole row, and the rows after it are still read.
        if (!readLocksTableId(q.value(lockId), r.lockId) || !readLocksTableId(q.value(downloadId), r.downloadId))
            continue;
        r.reason = q.value(reason).toString();
        locks.append(r);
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
    // Goes by lock id alone, so other locks on the same download stay.
    return removeRecords({{QStringLiteral("lockId"), lockId}});
}
