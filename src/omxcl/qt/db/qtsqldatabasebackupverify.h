#pragma once

#include <QString>

// Tells whether a copy of the database is usable.
class QtSqlDatabaseBackupVerify
{
public:
    virtual ~QtSqlDatabaseBackupVerify() = default;
    virtual bool verify(const QString& path) = 0;
};
