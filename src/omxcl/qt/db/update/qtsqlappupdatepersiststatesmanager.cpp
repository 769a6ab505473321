/*
 * Serialises access to the table of check times with one mutex.
 */
#include "qt/db/update/qtsqlappupdatepersiststatesmanager.h"

QtSqlAppUpdatePersistStatesManager::QtSqlAppUpdatePersistStatesManager(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : m_table(std::move(database))
{
}

QtAppUpdatePersistState QtSqlAppUpdatePersistStatesManager::state(const QString& moduleName)
{
    QMutexLocker lock(&m_mutex);
    return m_table.state(moduleName);
}

bool QtSqlAppUpdatePersistStatesManager::updateState(const QString& moduleName, const QtAppUpdatePersistState& state)
{
    // The lock spans the write and the hash update, so no reader gets in between the two.
    QMutexLocker lock(&m_mutex);
    return m_table.setState(moduleName, state);
}
