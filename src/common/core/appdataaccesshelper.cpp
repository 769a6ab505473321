/*
 * Creates the database manager and the settings store on demand and remembers them by weak
 * reference, so their users decide how long they live. The settings store is built on the shared
 * database manager.
 */
#include "appdataaccesshelper.h"

#include "app/qt/qtqobjectstracker.h"
#include "appsettingsmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"

AppDataAccessHelper::AppDataAccessHelper(const QDir& dataDir, QSharedPointer<PortablePathsMapper> pathsMapper,
                                         QObject* parent)
    : QObject(parent), m_dataDir(dataDir), m_pathsMapper(std::move(pathsMapper))
{
}

QString AppDataAccessHelper::dbFilePath() const
{
    return m_dataDir.filePath(QStringLiteral("db.sqlite"));
}

QSharedPointer<MultiThreadedSqlDatabaseManager> AppDataAccessHelper::databaseManager()
{
    auto db = m_databaseManager.toStrongRef();
    if (!db) {
        // The local strong reference keeps the new object alive until the caller has it; a weak
        // one alone would lose it at once.
        db = makeTrackedQObject<MultiThreadedSqlDatabaseManager>(dbFilePath(), QString());
        m_databaseManager = db;
    }
    return db;
}

QSharedPointer<AppSettingsManager> AppDataAccessHelper::settingsManager()
{
    auto settings = m_settingsManager.toStrongRef();
    if (!settings) {
        settings = makeTrackedQObject<AppSettingsManager>(databaseManager(), m_pathsMapper);
        m_settingsManager = settings;
    }
    return settings;
}
