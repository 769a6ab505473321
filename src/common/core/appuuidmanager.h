#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractSqlDatabaseManager;
class AppCoreInitStates;
class AppDataAccessHelper;
class AppMiscData;
class AppQSettings;

// The installation's identity, kept in misc data and in "settings.ini"; one
// store repairs the other at start, and a failure to store it is described
// in the uuid state text.
class AppUuidManager : public QObject
{
    Q_OBJECT
public:
    AppUuidManager(QSharedPointer<AppQSettings> iniSettings, QSharedPointer<AppMiscData> miscData,
                   QSharedPointer<AppCoreInitStates> initStates, QSharedPointer<AppDataAccessHelper> dataAccess,
                   QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);

    void createUuidIfRequired();
    // An id of the previous version's settings; taken only while there is none.
    void importUuid(const QString& uuid);
    QString uuid() const { return m_uuid; }

private:
    void load();
    void store(const QString& uuid);
    QString databaseFindings() const;
    static QString withoutBraces(const QString& text);
    static bool inBraces(const QString& text);

    QSharedPointer<AppQSettings> m_iniSettings;
    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<AppCoreInitStates> m_initStates;
    QSharedPointer<AppDataAccessHelper> m_dataAccess;
    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    QString m_uuid;
};
