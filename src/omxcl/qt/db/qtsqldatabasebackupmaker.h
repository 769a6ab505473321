#pragma once

#include <QObject>
#include <QSharedPointer>

class QtSqlDatabaseBackupVerify;

// Makes, rotates, finds and restores the copies ".newer", ".older" and
// ".daily" of the database file.
class QtSqlDatabaseBackupMaker : public QObject
{
    Q_OBJECT
public:
    QtSqlDatabaseBackupMaker(const QString& backupFolder, const QString& databaseFilePath,
                             QSharedPointer<QtSqlDatabaseBackupVerify> verify, QObject* parent = nullptr);

    bool backup();
    bool dailyBackup();
    QString latestBackupPath();
    bool hasBackup();
    bool removeLatestBackup();
    // Also removes the damaged database's journal, WAL and shared-memory files,
    // so that SQLite replays none of them into the restored copy.
    bool restoreLatestBackup();

    QString newerPath() const { return m_newerPath; }
    QString olderPath() const { return m_olderPath; }
    QString dailyPath() const { return m_dailyPath; }

private:
    void verifyNewerOnce();
    bool makeNewer();

    QString m_databaseFilePath;
    QSharedPointer<QtSqlDatabaseBackupVerify> m_verify;
    QString m_olderPath;
    QString m_newerPath;
    QString m_dailyPath;
    bool m_newerVerified = false;
};
