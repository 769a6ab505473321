#pragma once

#include <QRecursiveMutex>
#include "qt/db/qtappmiscdatasqltable.h"

// The misc-data store with every row in memory: reads never touch the
// database; writes go through to it first.
class QtAppMiscDataCachedSqlTable : public QtAppMiscDataSqlTable
{
public:
    explicit QtAppMiscDataCachedSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    QVariant read(const QString& name) override;
    bool write(const QString& name, const QVariant& value) override;
    bool remove(const QString& name) override;
    QHash<QString, QVariant> readAll() override;

private:
    QRecursiveMutex m_mutex;
    QHash<QString, QVariant> m_cache;
};
