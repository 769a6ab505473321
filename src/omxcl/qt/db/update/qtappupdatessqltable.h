#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"
#include "update/qt/qtappupdatepersiststate.h"

// The table "Updates": update check times per module, cached in memory.
// Used from its owner's thread only.
class QtAppUpdatesSqlTable : public SqlEasyTableManager<QtAppUpdatesSqlTable>
{
public:
    explicit QtAppUpdatesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QtAppUpdatePersistState state(const QString& moduleName) const;
    bool setState(const QString& moduleName, const QtAppUpdatePersistState& state);

private:
    QHash<QString, QtAppUpdatePersistState> m_cache;
};
