/*
 * Carries out the helper's file operations with direct system calls, so that a link is handled as
 * an entry and not as what it points to. Failures come back as false or an empty list, without a
 * reason. Copying is the longest path: it checks the source, clears a target that is no regular
 * file, moves the bytes in blocks and sets the mode last.
 */
#include "linuxbridgefiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// write may take less than asked: of 65536 bytes it may accept 40000, and the loop then offers the
// other 25536. A call interrupted by a signal is repeated.
bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t done = write(fd, data, static_cast<size_t>(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}
} // namespace

bool LinuxBridgeFiles::exists(const QString& path) const
{
    struct stat st;
    return !path.isEmpty() && lstat(nativePath(path).constData(), &st) == 0;
}

bool LinuxBridgeFiles::isFolder(const QString& path) const
{
    struct stat st;
    return lstat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LinuxBridgeFiles::removeFile(const QString& path)
{
    // unlink removes a link itself and refuses a folder.
    return !path.isEmpty() && unlink(nativePath(path).constData()) == 0;
}

bool LinuxBridgeFiles::removeFolder(const QString& path)
{
    return !path.isEmpty() && rmdir(nativePath(path).constData()) == 0;
}

bool LinuxBridgeFiles::rename(const QString& from, const QString& to)
{
    // The kernel refuses an existing target in the same step, so a name taken after
    // hotReplacedName checked it is not overwritten.
    return renameat2(AT_FDCWD, nativePath(from).constData(), AT_FDCWD, nativePath(to).constData(), RENAME_NOREPLACE)
           == 0;
}

bool LinuxBridgeFiles::copyFile(const QString& from, const QString& to)
{
    const int in = open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Only regular files are copied; a folder or device as source fails before the target is
    // touched.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // A link standing at the target is replaced, never written through.
    const QByteArray target = nativePath(to);
    struct stat existing;
    // unlink refuses a folder, so a folder at the target ends the copy here.
    if (lstat(target.constData(), &existing) == 0 && !S_ISREG(existing.st_mode) && unlink(target.constData()) != 0) {
        close(in);
        return false;
    }
    // O_NOFOLLOW makes the open fail if a link appears after the check above.
    const int out = open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative count a read error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(out, buffer, got)) {
            ok = false;
            break;
        }
    }
    // The mode given to open is cut by the umask and ignored for an existing file: 0755 under
    // umask 0077 would become 0700. The call stands before "&& ok" so that it runs after a failed
    // copy too.
    ok = fchmod(out, st.st_mode & 07777) == 0 && ok;
    // close can still report a write error, so its result counts.
    ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

QList<AbstractBridgeFiles::Entry> LinuxBridgeFiles::entries(const QString& folder) const
{
    QList<Entry> result;
    const int fd = open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return result;
    // On success the stream owns the descriptor and closedir closes it; only after a failure must
    // it be closed by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return result;
    }
    while (const dirent* item = readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        Entry entry;
        entry.name = QFile::decodeName(name);
        // An entry that cannot be examined counts as no folder, so callers do not enter it.
        entry.isFolder = fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        result << entry;
    }
    closedir(dir);
    return result;
}
