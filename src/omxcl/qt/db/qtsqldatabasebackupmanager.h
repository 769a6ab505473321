#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QDateTime>
#include <QTimer>
#include <atomic>
#include <functional>

class QSettings;
class AbstractSqlDatabaseManager;
class QtSqlDatabaseBackupMaker;
class QtSqlDatabaseBackupVerify;

// Copies the database a while after it changed and went quiet, at most once
// per minimum interval; offers the start-up check, daily copy and restore.
class QtSqlDatabaseBackupManager : public QObject
{
    Q_OBJECT
public:
    // Time as the manager sees it; tests shorten it.
    struct Timing
    {
        int checkIntervalMs = 3000;
        int quietSeconds = 7;
        int msPerSecond = 1000; // scales the wait for the minimum interval
        std::function<qint64()> clockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    };

    QtSqlDatabaseBackupManager(QSharedPointer<QSettings> settings, QSharedPointer<AbstractSqlDatabaseManager> database,
                               const QString& backupFolder, QSharedPointer<QtSqlDatabaseBackupVerify> verify,
                               QObject* parent = nullptr);
    ~QtSqlDatabaseBackupManager() override;

    void setTiming(const Timing& timing);

    bool isDatabaseIntact();
    // Opened and its schema read, without the check of every page.
    bool isDatabaseReadable();
    bool hasBackup();
    bool dailyBackupIfRequired();
    // The same, with the copy's check left to another thread: false only when
    // the copy could not be made. The day's date is stored once it passed.
    bool startDailyBackupIfRequired();
    bool restoreFromBackup();

    QtSqlDatabaseBackupMaker* maker() const { return m_backups; }

    static void writeBackupMinInterval(QSettings* settings, int interval);
    static int readBackupMinInterval(QSettings* settings);

public slots:
    void setBackupMinInterval(int interval);

private slots:
    void onDatabaseAboutToChange();
    void noteDatabaseChanged();
    void onDatabaseChanged();
    void backupDbIfRequired();
    void onBackupMinIntervalElapsed();

private:
    qint64 nowSecs() const;
    qint64 remainingIntervalSecs() const;
    bool isBackupTooEarly() const;
    void scheduleBackup();
    void setLastBackupTime(qint64 secs);
    bool isDailyBackupDue(qint64 nowMs) const;
    void noteDailyBackup(qint64 nowMs);

    QSharedPointer<QSettings> m_settings;
    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    int m_minInterval = 10800;
    QtSqlDatabaseBackupMaker* m_backups = nullptr;
    QTimer m_checkTimer;
    QTimer m_intervalTimer;
    qint64 m_lastBackupTime = 0;
    std::atomic<qint64> m_lastChangeTime{0};
    std::atomic<bool> m_changeNoticePending{false};
    bool m_changed = false;
    Timing m_timing;
};
