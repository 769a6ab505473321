#pragma once

#include "qt/db/update/qtappupdatessqltable.h"
#include "update/qt/abstractqtappupdatepersiststatesmanager.h"

#include <QMutex>

// Check times per module over the table "Updates"; callable from any thread.
class QtSqlAppUpdatePersistStatesManager : public AbstractQtAppUpdatePersistStatesManager
{
public:
    explicit QtSqlAppUpdatePersistStatesManager(QSharedPointer<AbstractSqlDatabaseManager> database);

    QtAppUpdatePersistState state(const QString& moduleName) override;
    bool updateState(const QString& moduleName, const QtAppUpdatePersistState& state) override;

private:
    QMutex m_mutex;
    QtAppUpdatesSqlTable m_table;
};
