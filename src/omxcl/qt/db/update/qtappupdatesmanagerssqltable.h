#pragma once

#include <QHash>
#include "qt/db/sqleasytablemanager.h"
#include "update/qt/qtappupdatemanagerpersiststate.h"

// The table "UpdatesManagers": where each module's update manager stands,
// cached in memory. Used from its owner's thread only.
class QtAppUpdatesManagersSqlTable : public SqlEasyTableManager<QtAppUpdatesManagersSqlTable>
{
public:
    explicit QtAppUpdatesManagersSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // false, leaving `out` alone, when nothing is stored for the module.
    bool state(const QString& moduleName, QtAppUpdateManagerPersistState& out) const;
    bool setState(const QString& moduleName, const QtAppUpdateManagerPersistState& state);

private:
    QHash<QString, QtAppUpdateManagerPersistState> m_cache;
};
