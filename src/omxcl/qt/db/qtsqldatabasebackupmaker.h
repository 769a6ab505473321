#pragma once

#include <QObject>
#include <QSharedPointer>
#include <functional>
#include <future>

class QtSqlDatabaseBackupVerify;

// Makes, rotates, finds and restores the copies ".newer", ".older" and
// ".daily" of the database file. The daily copy's check and rotation may run
// on a thread of their own; every other call waits for them to end first.
class QtSqlDatabaseBackupMaker : public QObject
{
    Q_OBJECT
public:
    // The day's copy is sent this much a call.
    static constexpr qsizetype CopyChunkBytes = qsizetype(8) << 20;
    // The niceness of the thread that checks the day's copy.
    static constexpr int CheckNiceness = 19;

    QtSqlDatabaseBackupMaker(const QString& backupFolder, const QString& databaseFilePath,
                             QSharedPointer<QtSqlDatabaseBackupVerify> verify, QObject* parent = nullptr);
    ~QtSqlDatabaseBackupMaker() override;

    bool backup();
    bool dailyBackup();
    // Copies the database file now, before anything writes to it; the copy is
    // synced, checked and put in place as ".daily" on another thread, which
    // then calls done with the result. False when the copy could not be made.
    bool startDailyBackup(std::function<void(bool)> done);
    void waitForPending();
    QString latestBackupPath();
    bool hasBackup();
    bool removeLatestBackup();
    // Also removes the damaged database's journal, WAL and shared-memory files,
    // so that SQLite replays none of them into the restored copy.
    bool restoreLatestBackup();

    QString newerPath() const { return m_newerPath; }
    QString olderPath() const { return m_olderPath; }
    QString dailyPath() const { return m_dailyPath; }
    QString stagedDailyPath() const { return m_stagedDailyPath; }

private:
    void verifyNewerOnce();
    bool makeNewer();
    bool stageDaily();
    bool finishDaily();

    QString m_databaseFilePath;
    QSharedPointer<QtSqlDatabaseBackupVerify> m_verify;
    QString m_olderPath;
    QString m_newerPath;
    QString m_dailyPath;
    QString m_stagedDailyPath;
    bool m_newerVerified = false;
    std::future<void> m_pending;
};
