/*
 * Puts one mutex around the table object, so that calls from several threads run one after
 * another.
 */
#include "qt/db/update/qtsqlappupdatemanagerspersiststatesmanager.h"

QtSqlAppUpdateManagersPersistStatesManager::QtSqlAppUpdateManagersPersistStatesManager(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : m_table(std::move(database))
{
}

bool QtSqlAppUpdateManagersPersistStatesManager::state(const QString& moduleName, QtAppUpdateManagerPersistState& out)
{
    // Also covers the copy into out, which is taken from a hash that updateState() can change.
    QMutexLocker lock(&m_mutex);
    return m_table.state(moduleName, out);
}

bool QtSqlAppUpdateManagersPersistStatesManager::updateState(const QString& moduleName,
                                                             const QtAppUpdateManagerPersistState& state)
{
    // Held through the database write, so readers wait for it to end.
    QMutexLocker lock(&m_mutex);
    return m_table.setState(moduleName, state);
}
