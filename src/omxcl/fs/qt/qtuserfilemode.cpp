/*
 * Keeps the process umask private while giving chosen files and folders the mode the user's own
 * umask allows. The first restrictProcess stores the earlier mask in an atomic, where -1 means
 * none yet; the apply methods read it through userUmask and chmod explicitly, as creation under
 * 077 strips the group and other bits.
 */
#include "fs/qt/qtuserfilemode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <sys/stat.h>

namespace {

std::atomic<int> s_savedUmask{-1};

bool chmodPath(const QString& path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return ::chmod(native.constData(), mode) == 0;
}

} // namespace

void QtUserFileMode::restrictProcess()
{
    const mode_t previous = ::umask(077);
    int expected = -1;
    // On a repeated call previous is already 077; the exchange then fails and the first mask
    // stays.
    if (!s_savedUmask.compare_exchange_strong(expected, int(previous)))
        ::umask(077);
}

mode_t QtUserFileMode::userUmask()
{
    const int saved = s_savedUmask.load();
    if (saved >= 0)
        return mode_t(saved);
    // umask can only be read by setting it.
    const mode_t current = ::umask(022);
    ::umask(current);
    return current;
}

bool QtUserFileMode::applyToFile(const QString& path)
{
    // A user umask of 022 gives 0644 here and 0755 for a folder.
    return chmodPath(path, 0666 & ~userUmask());
}

bool QtUserFileMode::applyToOpenFile(int fd)
{
    return ::fchmod(fd, 0666 & ~userUmask()) == 0;
}

bool QtUserFileMode::applyToFolder(const QString& path)
{
    return chmodPath(path, 0777 & ~userUmask());
}

bool QtUserFileMode::makeUserPath(const QString& path)
{
    // The usual case, a folder that is there: one stat.
    if (QFileInfo(path).isDir())
        return true;
    // Found from the deepest up but prepended, so parents are made first: with only /a there,
    // /a/b/c lists /a/b, then /a/b/c.
    QStringList missing;
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!at.isEmpty() && !QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (QDir().mkdir(folder))
            applyToFolder(folder);
        else if (!QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}
