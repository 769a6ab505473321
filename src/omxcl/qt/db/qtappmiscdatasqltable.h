/*
 * Joins the interface that callers use with the table manager that runs the statements, in one
 * class.
 */
#pragma once

#include <QHash>
#include "qt/db/qtappmiscdatakeeper.h"
#include "qt/db/sqleasytablemanager.h"

// The misc-data store on the table "miscData", read straight from the table.
class QtAppMiscDataSqlTable : public QtAppMiscDataKeeper, public SqlEasyTableManager<QtAppMiscDataSqlTable>
{
public:
    explicit QtAppMiscDataSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QVariant read(const QString& name) override;
    bool write(const QString& name, const QVariant& value) override;
    bool remove(const QString& name) override;
    // Not part of the keeper interface; virtual so that the cached store can answer it from
    // memory.
    virtual QHash<QString, QVariant> readAll();
};
