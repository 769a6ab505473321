/*
 * Implements the abstract store of update progress by locking a mutex and handing each call on to
 * the database table it owns.
 */
#pragma once

#include "qt/db/update/qtappupdatesmanagerssqltable.h"
#include "update/qt/abstractqtappupdatemanagerspersiststatesmanager.h"

#include <QMutex>

// Each module's stored update progress over the table "UpdatesManagers";
// callable from any thread.
class QtSqlAppUpdateManagersPersistStatesManager : public AbstractQtAppUpdateManagersPersistStatesManager
{
public:
    explicit QtSqlAppUpdateManagersPersistStatesManager(QSharedPointer<AbstractSqlDatabaseManager> database);

    bool state(const QString& moduleName, QtAppUpdateManagerPersistState& out) override;
    bool updateState(const QString& moduleName, const QtAppUpdateManagerPersistState& state) override;

private:
    // Guards m_table, which does no locking of its own.
    QMutex m_mutex;
    QtAppUpdatesManagersSqlTable m_table;
};
