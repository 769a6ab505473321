#include "appdbbackupverify.h"

#include <QUuid>

#include "app/qt/qtqobjectstracker.h"
#include "qt/db/qtappmiscdatasqltable.h"
#include "qt/db/qtappsettingssqltable.h"
#include "qt/db/sqldatabasemanager.h"

bool AppDbBackupVerify::verify(const QString& path)
{
    // A connection of its own, so the running database is never touched.
    const QString connection = QUuid::createUuid().toString();
    bool good = false;
    {
        // closeDatabase also frees the connection name.
        auto db = makeTrackedQObject<SqlDatabaseManager>(path, connection, QSharedPointer<QRecursiveMutex>());
        if (!db->isOpen() && !db->openDatabase())
            return false;
        if (!db->checkIntegrity()) {
            good = !QtAppMiscDataSqlTable(db).readAll().isEmpty() || !QtAppSettingsSqlTable(db).readAll().isEmpty();
        }
        db->closeDatabase();
    }
    return good;
}
