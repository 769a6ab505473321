/*
 * Builds the data folders from QStandardPaths; logs and apps hang below the virtual
 * localDataDir(). The methods only name paths and create no folder, so a caller must make one
 * before writing.
 */
#include "qtappconfigbase.h"

#include <QStandardPaths>

QtAppConfigBase::~QtAppConfigBase() = default;

QDir QtAppConfigBase::roamingDataDir() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QDir QtAppConfigBase::localDataDir() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QDir QtAppConfigBase::logsDir() const
{
    return QDir(localDataDir().absoluteFilePath("logs"));
}

QDir QtAppConfigBase::appsDir() const
{
    return QDir(localDataDir().absoluteFilePath("apps"));
}
