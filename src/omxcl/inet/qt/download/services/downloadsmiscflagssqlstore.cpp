/*
 * Passes the flags words to an SQL table, converting between the unsigned words of the interface
 * and the signed integers of the table. Writes go straight to the table until a later-writes
 * object is set, and through that object afterwards.
 */
#include "downloadsmiscflagssqlstore.h"

#include "qt/db/downloads/downloadsmiscflagssqltable.h"

DownloadsMiscFlagsSqlStore::DownloadsMiscFlagsSqlStore(QSharedPointer<AbstractSqlDatabaseManager> database)
    : m_table(QSharedPointer<DownloadsMiscFlagsSqlTable>::create(std::move(database)))
{
}

DownloadsMiscFlagsSqlStore::~DownloadsMiscFlagsSqlStore() = default;

QHash<qint64, quint64> DownloadsMiscFlagsSqlStore::readAll()
{
    const QHash<qint64, qint64> rows = m_table->readAll();
    QHash<qint64, quint64> flags;
    // The cast keeps all 64 bits: a word with the top bit set is stored as a negative number and
    // comes back unchanged.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        flags.insert(it.key(), quint64(it.value()));
    return flags;
}

bool DownloadsMiscFlagsSqlStore::save(qint64 downloadId, quint64 flags)
{
    if (!m_writes)
        return m_table->save(downloadId, qint64(flags));
    // The id and flags are captured by value, since the write may run after this call has
    // returned.
    AbstractSqlLaterWrites::write<DownloadsMiscFlagsSqlTable>(
        m_writes.data(), m_table,
        [downloadId, flags](DownloadsMiscFlagsSqlTable& table) { return table.save(downloadId, qint64(flags)); });
    return true;
}

bool DownloadsMiscFlagsSqlStore::remove(const QList<qint64>& downloadIds)
{
    if (!m_writes)
        return m_table->remove(downloadIds);
    AbstractSqlLaterWrites::write<DownloadsMiscFlagsSqlTable>(
        m_writes.data(), m_table,
        [downloadIds](DownloadsMiscFlagsSqlTable& table) { return table.remove(downloadIds); });
    return true;
}

bool DownloadsMiscFlagsSqlStore::beginTransaction()
{
    // False once writes are handed over, so the caller has no transaction to end.
    return !m_writes && m_table->beginTransaction();
}

bool DownloadsMiscFlagsSqlStore::endTransaction()
{
    return m_table->endTransaction();
}
