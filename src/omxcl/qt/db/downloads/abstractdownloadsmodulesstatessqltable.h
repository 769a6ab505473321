#pragma once

#include <QByteArray>
#include <QHash>
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsModules": the opaque saved state of each downloads module.
class AbstractDownloadsModulesStatesSqlTable : public SqlEasyTableManager<AbstractDownloadsModulesStatesSqlTable>
{
public:
    explicit AbstractDownloadsModulesStatesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows with an empty uid are left out and clear allRowsValid.
    QHash<QString, QByteArray> readAll(bool* allRowsValid = nullptr);
    bool save(const QString& uid, const QByteArray& state);
};
