#include "qt/db/qtsqldatabasebackupmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "qt/db/qtsqldatabasebackupverify.h"

namespace {

bool removeIfExists(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace

QtSqlDatabaseBackupMaker::QtSqlDatabaseBackupMaker(const QString& backupFolder, const QString& databaseFilePath,
                                                   QSharedPointer<QtSqlDatabaseBackupVerify> verify,
                                                   QObject* parent)
    : QObject(parent), m_databaseFilePath(databaseFilePath), m_verify(std::move(verify))
{
    QDir dir(backupFolder);
    dir.mkpath(QStringLiteral("."));
    const QString base = dir.absoluteFilePath(QFileInfo(databaseFilePath).fileName());
    m_olderPath = base + QStringLiteral(".older");
    m_newerPath = base + QStringLiteral(".newer");
    m_dailyPath = base + QStringLiteral(".daily");
    m_stagedDailyPath = base + QStringLiteral(".daily.new");
}

QtSqlDatabaseBackupMaker::~QtSqlDatabaseBackupMaker()
{
    waitForPending();
}

void QtSqlDatabaseBackupMaker::waitForPending()
{
    if (m_pending.valid())
        m_pending.get();
}

void QtSqlDatabaseBackupMaker::verifyNewerOnce()
{
    if (m_newerVerified)
        return;
    m_newerVerified = true;
    if (QFileInfo::exists(m_newerPath) && !(m_verify && m_verify->verify(m_newerPath)))
        QFile::remove(m_newerPath);
}

bool QtSqlDatabaseBackupMaker::makeNewer()
{
    verifyNewerOnce();
    if (QFileInfo::exists(m_newerPath)) {
        if (!removeIfExists(m_olderPath) || !QFile::rename(m_newerPath, m_olderPath))
            return false;
    }
    if (!QFile::copy(m_databaseFilePath, m_newerPath))
        return false;
    if (m_verify && m_verify->verify(m_newerPath))
        return true;
    QFile::remove(m_newerPath);
    return false;
}

bool QtSqlDatabaseBackupMaker::backup()
{
    waitForPending();
    return makeNewer();
}

bool QtSqlDatabaseBackupMaker::stageDaily()
{
    // A copy left by a run that ended before its check is made again.
    return removeIfExists(m_stagedDailyPath) && QFile::copy(m_databaseFilePath, m_stagedDailyPath);
}

bool QtSqlDatabaseBackupMaker::finishDaily()
{
    // The ".newer" copy goes to ".older", as a periodic backup would move it.
    verifyNewerOnce();
    const bool rotated = !QFileInfo::exists(m_newerPath)
                         || (removeIfExists(m_olderPath) && QFile::rename(m_newerPath, m_olderPath));
    if (rotated && (!m_verify || m_verify->verify(m_stagedDailyPath)) && removeIfExists(m_dailyPath)
        && QFile::rename(m_stagedDailyPath, m_dailyPath))
        return true;
    QFile::remove(m_stagedDailyPath);
    return false;
}

bool QtSqlDatabaseBackupMaker::dailyBackup()
{
    waitForPending();
    return stageDaily() && finishDaily();
}

bool QtSqlDatabaseBackupMaker::startDailyBackup(std::function<void(bool)> done)
{
    waitForPending();
    if (!stageDaily())
        return false;
    m_pending = std::async(std::launch::async, [this, done = std::move(done)] {
        const bool made = finishDaily();
        if (done)
            done(made);
    });
    return true;
}

QString QtSqlDatabaseBackupMaker::latestBackupPath()
{
    waitForPending();
    verifyNewerOnce();
    for (const QString& path : {m_newerPath, m_olderPath, m_dailyPath}) {
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

bool QtSqlDatabaseBackupMaker::hasBackup()
{
    return !latestBackupPath().isEmpty();
}

bool QtSqlDatabaseBackupMaker::removeLatestBackup()
{
    waitForPending();
    const QString path = latestBackupPath();
    return path.isEmpty() || QFile::remove(path);
}

bool QtSqlDatabaseBackupMaker::restoreLatestBackup()
{
    waitForPending();
    const QString path = latestBackupPath();
    if (path.isEmpty())
        return false;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (!removeIfExists(m_databaseFilePath + QLatin1String(suffix)))
            return false;
    }
    return QFile::copy(path, m_databaseFilePath);
}
