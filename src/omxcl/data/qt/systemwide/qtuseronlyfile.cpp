/*
 * Opens a private file and holds flock locks on its descriptor. open() publishes the descriptor
 * only after the file passes its checks, so isOpen() also means they were passed. The lock methods
 * all go through flockRetrying(), and close() gives up the descriptor together with its lock.
 */
#include "qtuseronlyfile.h"

#include "qt/misc/qtruntimefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QtUserOnlyFile::~QtUserOnlyFile()
{
    close();
}

QString QtUserOnlyFile::pathFor(const QString& name, const QString& suffix, const QString& folder)
{
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('.') || c == QLatin1Char('_');
        // A slash is replaced too: "a/b c" with the suffix ".state" becomes "a_b_c.state". The
        // suffix itself is added unchanged.
        safe += plain ? c : QLatin1Char('_');
    }
    return QDir(folder.isEmpty() ? QtRuntimeFolder::path() : folder).filePath(safe + suffix);
}

bool QtUserOnlyFile::open(const QString& path)
{
    close();
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // O_CLOEXEC matters for the locks: a program started from here would otherwise inherit the
        // descriptor and keep the flock held after this process closed it.
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // Checked on the open descriptor, not the path, so the file examined is the one that will be
    // used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        m_error = QStringLiteral("%1 is not a file of this user").arg(path);
        ::close(fd);
        return false;
    }
    // An older file may have been made with wider rights.
    if ((st.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    m_fd = fd;
    m_error.clear();
    return true;
}

void QtUserOnlyFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool QtUserOnlyFile::flockRetrying(int operation)
{
    // False covers both an error and, for the non-blocking calls, a lock held elsewhere.
    if (m_fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(m_fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool QtUserOnlyFile::lockExclusive()
{
    return flockRetrying(LOCK_EX);
}

bool QtUserOnlyFile::tryLockExclusive()
{
    return flockRetrying(LOCK_EX | LOCK_NB);
}

bool QtUserOnlyFile::tryLockShared()
{
    return flockRetrying(LOCK_SH | LOCK_NB);
}

bool QtUserOnlyFile::lockShared()
{
    return flockRetrying(LOCK_SH);
}

bool QtUserOnlyFile::unlock()
{
    return flockRetrying(LOCK_UN);
}
