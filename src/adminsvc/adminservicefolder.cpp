/*
 * Both folders go through one routine: mkdir, then a check of what really stands at the path, then
 * a mode correction.
 */
#include "adminservicefolder.h"

#include <QFile>

#include "qt/admintasksprocessor/admintaskprogramcopy.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Made with the mode when missing; an existing one must be ours and closed to others.
bool adminServiceOwnFolder(const QString& path, mode_t mode, mode_t refused)
{
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || (::mkdir(native.constData(), mode) != 0 && errno != EEXIST))
        return false;
    struct stat st {};
    // lstat does not follow a link, so a symlink to a proper folder fails S_ISDIR.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & refused) != 0)
        return false;
    // mkdir's mode is cut by the umask: 0755 under umask 0077 arrives as 0700, which chmod
    // corrects.
    return (st.st_mode & 07777) == mode || ::chmod(native.constData(), mode) == 0;
}
} // namespace

bool AdminServiceFolder::prepareSocketFolder(const QString& path)
{
    return adminServiceOwnFolder(path, 0755, 0022);
}

bool AdminServiceFolder::preparePrivateFolder(const QString& path)
{
    return adminServiceOwnFolder(path, 0700, 0022) && AdminTaskProgramCopy::emptyFolder(path);
}
