#pragma once

#include <QDir>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

class AppSettingsManager;
class MultiThreadedSqlDatabaseManager;
class PortablePathsMapper;

// Where the database lies, and its manager and settings store, made on
// first use and again once their users have let them go.
class AppDataAccessHelper : public QObject
{
    Q_OBJECT
public:
    AppDataAccessHelper(const QDir& dataDir, QSharedPointer<PortablePathsMapper> pathsMapper,
                        QObject* parent = nullptr);

    QString dbFilePath() const;
    QSharedPointer<MultiThreadedSqlDatabaseManager> databaseManager();
    QSharedPointer<AppSettingsManager> settingsManager();

private:
    QDir m_dataDir;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QWeakPointer<MultiThreadedSqlDatabaseManager> m_databaseManager;
    QWeakPointer<AppSettingsManager> m_settingsManager;
};
