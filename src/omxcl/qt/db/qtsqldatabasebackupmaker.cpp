#include "qt/db/qtsqldatabasebackupmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "fs/qt/qtfiledescriptorcopy.h"
#include "qt/db/qtsqldatabasebackupverify.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

bool removeIfExists(const QString& path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// A new file of the user's alone (the database is), never one found in its
// place; its sync is left to the caller.
bool copyWithoutSync(const QString& from, const QString& to, qsizetype chunkBytes)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    for (;;) {
        const ssize_t sent = ::sendfile(out, in, nullptr, size_t(chunkBytes));
        if (sent > 0 || (sent < 0 && errno == EINTR))
            continue;
        // Where the file system cannot send, both offsets are where it stopped.
        if (sent < 0)
            copied = (errno == EINVAL || errno == ENOSYS) && QtFileDescriptorCopy::byReads(in, out);
        break;
    }
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        QFile::remove(to);
    return copied;
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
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
    // A copy left by a run that ended before its check is made again. The
    // start waits for this copy, not for its 157 MB to reach the disk (about
    // half of QFile::copy's time with its sync): finishDaily syncs it.
    return removeIfExists(m_stagedDailyPath)
           && copyWithoutSync(m_databaseFilePath, m_stagedDailyPath, CopyChunkBytes);
}

bool QtSqlDatabaseBackupMaker::finishDaily()
{
    // The ".newer" copy goes to ".older", as a periodic backup would move it.
    verifyNewerOnce();
    const bool rotated = !QFileInfo::exists(m_newerPath)
                         || (removeIfExists(m_olderPath) && QFile::rename(m_newerPath, m_olderPath));
    // Synced after its check: the check reads it from memory, and a sync at
    // once kept the disk busy under the start's first commits.
    if (rotated && (!m_verify || m_verify->verify(m_stagedDailyPath)) && syncFile(m_stagedDailyPath)
        && removeIfExists(m_dailyPath)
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
        // The check reads the whole copy while the start loads the list on
        // the same processors: it takes what they leave.
        ::pthread_setname_np(::pthread_self(), "Daily db check");
        ::setpriority(PRIO_PROCESS, pid_t(::gettid()), CheckNiceness);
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
