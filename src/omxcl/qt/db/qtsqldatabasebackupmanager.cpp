/*
 * Decides when the database file is copied and leaves the copying to the backup maker. A change to
 * the database sets a flag and starts one of two timers: the interval timer while the minimum
 * interval since the last backup still runs, or else the repeating check timer, which waits for a
 * quiet moment. backupDbIfRequired() makes the copy, clears the flag and stops the checks. Daily
 * copies follow their own stored time, and restoring goes through the copies until one passes the
 * integrity check. Timers and settings belong to this object's thread; calls from other threads
 * are posted to it.
 */
#include "qt/db/qtsqldatabasebackupmanager.h"

#include <QDateTime>
#include <QMetaObject>
#include <QSettings>
#include <QSqlQuery>
#include <QThread>
#include <limits>
#include "app/qt/qtqobjectstracker.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/qtsqldatabasebackupmaker.h"
#include "qtapplogstream.h"

namespace {
const QString MinIntervalKey = QStringLiteral("databaseBackupMinInterval");
const QString LastTimeKey = QStringLiteral("automaticDbBackupLastTime");
const QString DailyLastTimeKey = QStringLiteral("dailyDbBackupLastTime");
constexpr qint64 DayMs = 86400000;
} // namespace

QtSqlDatabaseBackupManager::QtSqlDatabaseBackupManager(QSharedPointer<QSettings> settings,
                                                       QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       const QString& backupFolder,
                                                       QSharedPointer<QtSqlDatabaseBackupVerify> verify,
                                                       QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_database(std::move(database)),
      m_checkTimer(this), m_intervalTimer(this)
{
    m_minInterval = readBackupMinInterval(m_settings.data());
    m_lastBackupTime = m_settings->value(LastTimeKey, 0).toLongLong();

    m_backups = trackQObject(new QtSqlDatabaseBackupMaker(backupFolder, m_database->databaseFilePath(),
                                                          std::move(verify), this));

    m_checkTimer.setObjectName(QStringLiteral("checkTimer"));
    m_checkTimer.setInterval(m_timing.checkIntervalMs);
    m_intervalTimer.setObjectName(QStringLiteral("intervalTimer"));
    m_intervalTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &QtSqlDatabaseBackupManager::backupDbIfRequired);
    connect(&m_intervalTimer, &QTimer::timeout, this, &QtSqlDatabaseBackupManager::onBackupMinIntervalElapsed);
    // Direct, so the time is noted in the writing thread before the write goes on, not when this
    // thread gets to it.
    connect(m_database.data(), &AbstractSqlDatabaseManager::databaseAboutToChange, this,
            &QtSqlDatabaseBackupManager::onDatabaseAboutToChange, Qt::DirectConnection);
    // Called in the writing thread: a pass that writes 100,000 rows must not
    // post 100,000 events to this thread, so one notice waits at a time.
    connect(m_database.data(), &AbstractSqlDatabaseManager::databaseChanged, this,
            &QtSqlDatabaseBackupManager::noteDatabaseChanged, Qt::DirectConnection);
}

QtSqlDatabaseBackupManager::~QtSqlDatabaseBackupManager()
{
    // The maker is a child, deleted after this class's own members are gone, while the callback of
    // a running check still uses this object. So the wait is here.
    m_backups->waitForPending();
}

void QtSqlDatabaseBackupManager::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_checkTimer.setInterval(m_timing.checkIntervalMs);
}

qint64 QtSqlDatabaseBackupManager::nowSecs() const
{
    return m_timing.clockMs() / 1000;
}

void QtSqlDatabaseBackupManager::writeBackupMinInterval(QSettings* settings, int interval)
{
    settings->setValue(MinIntervalKey, interval);
}

int QtSqlDatabaseBackupManager::readBackupMinInterval(QSettings* settings)
{
    bool ok = false;
    const int interval = settings->value(MinIntervalKey).toInt(&ok);
    // A missing or non-numeric setting gives 10800 seconds, which is three hours. Stored 0 and -1
    // are kept: 0 means no minimum interval, -1 turns backups off.
    return ok ? interval : 10800;
}

void QtSqlDatabaseBackupManager::setLastBackupTime(qint64 secs)
{
    m_lastBackupTime = secs;
    m_settings->setValue(LastTimeKey, secs);
}

void QtSqlDatabaseBackupManager::onDatabaseAboutToChange()
{
    m_lastChangeTime.store(nowSecs());
}

void QtSqlDatabaseBackupManager::noteDatabaseChanged()
{
    m_lastChangeTime.store(nowSecs());
    if (!m_changeNoticePending.exchange(true))
        QMetaObject::invokeMethod(this, &QtSqlDatabaseBackupManager::onDatabaseChanged, Qt::QueuedConnection);
}

void QtSqlDatabaseBackupManager::onDatabaseChanged()
{
    // Cleared first: a change from now on posts a notice of its own. The
    // change's time was noted when it was written.
    m_changeNoticePending.store(false);
    // Noted even while backups are off, so that turning them on later schedules one for this
    // change.
    m_changed = true;
    if (m_minInterval < 0)
        return;
    // A running timer already leads to a backup attempt; starting it again at each change would
    // keep pushing that attempt back.
    if (m_checkTimer.isActive() || m_intervalTimer.isActive())
        return;
    scheduleBackup();
}

qint64 QtSqlDatabaseBackupManager::remainingIntervalSecs() const
{
    if (m_minInterval == 0)
        return 0;
    // With an interval of 10800 and a backup made 3600 seconds ago, 7200 remain; after 12000
    // seconds the difference is negative and counts as 0.
    const qint64 remaining = m_minInterval - (nowSecs() - m_lastBackupTime);
    return remaining > 0 ? remaining : 0;
}

void QtSqlDatabaseBackupManager::scheduleBackup()
{
    const qint64 remaining = remainingIntervalSecs();
    if (remaining >= 1) {
        // QTimer takes an int, at most about 24.8 days in milliseconds. A longer wait is cut to
        // that; when the timer fires too early, no backup is made and the rest is scheduled.
        m_intervalTimer.start(int(qMin<qint64>(remaining * m_timing.msPerSecond, std::numeric_limits<int>::max())));
        return;
    }
    m_checkTimer.start();
}

bool QtSqlDatabaseBackupManager::isBackupTooEarly() const
{
    // Two conditions must be met: the minimum interval has passed, and nothing was written for
    // quietSeconds. With a quiet time of 10, a change 4 seconds ago still holds the backup back.
    return remainingIntervalSecs() >= 1 || nowSecs() - m_lastChangeTime.load() < m_timing.quietSeconds;
}

void QtSqlDatabaseBackupManager::backupDbIfRequired()
{
    if (!m_changed || isBackupTooEarly())
        return;
    SqlDatabaseWriteLocker locker(m_database.data());
    // Keeps other connections from writing while the file is copied.
    auto [begin, prepared] = m_database->createQuery(QStringLiteral("BEGIN IMMEDIATE;"));
    // When another connection holds the write lock, this attempt is dropped. The change flag stays
    // set, so a later timer tries again.
    if (!prepared || !begin.exec())
        return;
    begin.finish();
    // Asked again because a write may have finished while this thread waited for the locks, which
    // starts the quiet time anew.
    if (!isBackupTooEarly()) {
        OMX_ASSERT(m_backups->backup());
        setLastBackupTime(nowSecs());
        m_changed = false;
        m_checkTimer.stop();
    }
    // The transaction wrote nothing and served as a lock, so it is rolled back on both paths.
    auto [rollback, r] = m_database->createQuery(QStringLiteral("ROLLBACK;"));
    OMX_ASSERT(r && rollback.exec());
}

void QtSqlDatabaseBackupManager::onBackupMinIntervalElapsed()
{
    backupDbIfRequired();
    // Still changed means that no copy was made, mostly because the database was not quiet yet;
    // the check timer then takes over.
    if (m_changed && m_minInterval != -1)
        scheduleBackup();
}

void QtSqlDatabaseBackupManager::setBackupMinInterval(int interval)
{
    // A QTimer must be stopped and started in its own thread, so a call from elsewhere is posted
    // and returns before the interval has changed.
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this, interval] { setBackupMinInterval(interval); }, Qt::QueuedConnection);
        return;
    }
    if (interval == m_minInterval)
        return;
    m_minInterval = interval;
    writeBackupMinInterval(m_settings.data(), interval);
    // Both timers may have been started for the old interval; the wait is worked out afresh from
    // the last backup time.
    m_checkTimer.stop();
    m_intervalTimer.stop();
    if (m_minInterval != -1 && m_changed)
        scheduleBackup();
}

bool QtSqlDatabaseBackupManager::isDatabaseIntact()
{
    if (!m_database->isOpen() && !m_database->openDatabase())
        return false;
    // A result that tests true stands for a problem found, hence the negation. The database is
    // opened if needed and stays open.
    return !m_database->checkIntegrity();
}

bool QtSqlDatabaseBackupManager::isDatabaseReadable()
{
    if (!m_database->isOpen() && !m_database->openDatabase())
        return false;
    return !m_database->checkSchema();
}

bool QtSqlDatabaseBackupManager::hasBackup()
{
    return m_backups->hasBackup();
}

bool QtSqlDatabaseBackupManager::isDailyBackupDue(qint64 nowMs) const
{
    if (m_minInterval == -1)
        return false;
    const QDateTime last = m_settings->value(DailyLastTimeKey).toDateTime();
    // A missing or unreadable time counts as due. Otherwise 24 hours must have passed: a copy
    // noted at 10:00 is not due at 9:59 the next day, but is at 10:00.
    return !last.isValid() || nowMs - last.toMSecsSinceEpoch() >= DayMs;
}

void QtSqlDatabaseBackupManager::noteDailyBackup(qint64 nowMs)
{
    m_settings->setValue(DailyLastTimeKey, QDateTime::fromMSecsSinceEpoch(nowMs));
    // A periodic copy made while the daily one was checked is the later one.
    setLastBackupTime(qMax(m_lastBackupTime, nowMs / 1000));
}

// Returns true also when no copy was due; false means that one was due and could not be made. The
// time is then not noted, so the next call tries again.
bool QtSqlDatabaseBackupManager::dailyBackupIfRequired()
{
    const qint64 nowMs = m_timing.clockMs();
    if (!isDailyBackupDue(nowMs))
        return true;
    if (!m_backups->dailyBackup())
        return false;
    noteDailyBackup(nowMs);
    return true;
}

bool QtSqlDatabaseBackupManager::startDailyBackupIfRequired()
{
    // The start time is what gets noted, as the copy holds the database as it was then, not as it
    // is when the check ends.
    const qint64 nowMs = m_timing.clockMs();
    if (!isDailyBackupDue(nowMs))
        return true;
    // The destructor waits for the check, so this outlives the call.
    return m_backups->startDailyBackup([this, nowMs](bool made) {
        // Runs on the checking thread, so the settings are written through a call posted to this
        // object's thread. After a failed check nothing is noted and the copy stays due.
        if (made)
            QMetaObject::invokeMethod(this, [this, nowMs] { noteDailyBackup(nowMs); }, Qt::QueuedConnection);
    });
}

bool QtSqlDatabaseBackupManager::restoreFromBackup()
{
    if (!m_backups->hasBackup())
        return false;
    const bool wasOpen = m_database->isOpen();
    // Each pass restores the latest copy, opens it and checks it. A copy that fails is deleted, so
    // the next pass takes the one after it, and the loop ends when none is left.
    for (;;) {
        // Closed before its file is replaced, as an open connection would go on using the old one.
        if (m_database->isOpen())
            m_database->closeDatabase();
        if (!m_backups->restoreLatestBackup())
            break;
        if (!m_database->isOpen())
            m_database->openDatabase();
        if (m_database->isOpen() && !m_database->checkIntegrity())
            return true;
        // A copy that cannot be removed would be restored again and again.
        if (!m_backups->removeLatestBackup())
            break;
    }
    // No copy was usable; a database that was open at the call is opened again if it can be.
    if (wasOpen && !m_database->isOpen())
        m_database->openDatabase();
    return false;
}
