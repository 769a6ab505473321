#pragma once

#include "qt/db/qtsqldatabasebackupverify.h"

// A backup copy is good when it opens, is not damaged and holds data of the
// program (misc data or settings rows).
class AppDbBackupVerify : public QtSqlDatabaseBackupVerify
{
public:
    bool verify(const QString& path) override;
};
