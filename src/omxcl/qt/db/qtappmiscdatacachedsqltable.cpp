/*
 * Answers reads of the misc data from a hash filled at construction, and changes that hash after
 * the table has accepted a write or a removal, so a failed statement leaves the two as they were.
 */
#include "qt/db/qtappmiscdatacachedsqltable.h"

QtAppMiscDataCachedSqlTable::QtAppMiscDataCachedSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : QtAppMiscDataSqlTable(std::move(database))
{
    // The base is named because a plain readAll() would call this class's own override and return
    // the still empty cache.
    m_cache = QtAppMiscDataSqlTable::readAll();
}

QVariant QtAppMiscDataCachedSqlTable::read(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    return m_cache.value(name);
}

bool QtAppMiscDataCachedSqlTable::write(const QString& name, const QVariant& value)
{
    QMutexLocker locker(&m_mutex);
    if (!QtAppMiscDataSqlTable::write(name, value))
        return false;
    m_cache.insert(name, value);
    return true;
}

bool QtAppMiscDataCachedSqlTable::remove(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    if (!QtAppMiscDataSqlTable::remove(name))
        return false;
    m_cache.remove(name);
    return true;
}

QHash<QString, QVariant> QtAppMiscDataCachedSqlTable::readAll()
{
    QMutexLocker locker(&m_mutex);
    return m_cache;
}
