#include "qtdownloadfilesystem.h"

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "fs/qt/qtuserfilemode.h"
#include "qtapplogstream.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Reserves the file's blocks, so that its data lands in allocated extents:
// writes into a hole cost ext4 about three times as much (a reservation and a
// mapping for every block). Only on local disk file systems whose reserved
// blocks are cheap to write: elsewhere (memory, network, FUSE) a reservation
// may take memory or write the whole file before the data comes.
// True when the blocks were reserved: a file that was empty then has the size.
bool reserveBlocks(QFile& file, qint64 size)
{
    struct statfs fs = {};
    if (fstatfs(file.handle(), &fs) != 0 || (fs.f_type != EXT4_SUPER_MAGIC && fs.f_type != XFS_SUPER_MAGIC))
        return false;
    // A file larger than the free space stays sparse: it may fit once other files go.
    if (qint64(fs.f_bavail) * qint64(fs.f_bsize) < size)
        return false;
    // The plain call, never glibc's emulation that writes every block where the file system has none.
    return fallocate(file.handle(), 0, 0, size) == 0;
}

// rename(2) that refuses an existing target; false with errno set otherwise.
bool renameNoReplace(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

AbstractError QtDownloadFileSystem::createFile(const QString& path, qint64 size, CreateMode mode)
{
    QFile file(path);
    if (mode == Truncate && file.exists() && !file.remove())
        return qtFileError(file, OMX_SOURCE);

    QIODevice::OpenMode openMode = QIODevice::WriteOnly;
    if (mode == KeepExisting)
        openMode |= QIODevice::Append;
    else if (mode == NewOnly)
        openMode |= QIODevice::NewOnly;
    // A new-only open fails on an existing file: no need to ask first.
    const bool existed = mode != NewOnly && file.exists();
    if (!file.open(openMode))
        return qtFileError(file, OMX_SOURCE);
    if (!existed)
        QtUserFileMode::applyToOpenFile(file.handle());

    // A new or emptied file reserved to the size has that size; a kept one may be longer.
    const bool reserved = size != 0 && reserveBlocks(file, size) && mode != KeepExisting;
    // Where the blocks were not reserved, ftruncate leaves a hole (sparse files).
    if (size != 0 && !reserved && file.size() != size && !file.resize(size)) {
        file.close();
        return AbstractError(5, "QtFileError", OMX_SOURCE);
    }
    file.close();
    return {};
}

std::pair<QString, AbstractError> QtDownloadFileSystem::renameToUniqueName(const QString& source,
                                                                           const QString& target)
{
    // The target's own name when it is free, in one call; a taken name, another
    // file system or a file system without the flag take the general way.
    if (renameNoReplace(source, target))
        return {target, {}};
    QFile file(source);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // rename() refuses an existing target, so a name taken in between is not overwritten.
        const QString name = AbstractDownloadFileNames::uniqueFileName(target).first;
        if (file.rename(name))
            return {name, {}};
    }
    return {QString(), qtFileError(file, OMX_SOURCE)};
}

std::pair<QString, AbstractError> QtDownloadFileSystem::linkToUniqueName(const QString& source, const QString& target)
{
    const auto fail = [](const char* where) {
        return std::pair<QString, AbstractError>{QString(), genericError(1, where, std::strerror(errno))};
    };
    const QByteArray from = QFile::encodeName(source);
    struct stat own = {};
    if (::stat(from.constData(), &own) != 0)
        return fail(OMX_SOURCE);
    QString name = target;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QByteArray to = QFile::encodeName(name);
        struct stat there = {};
        if (::stat(to.constData(), &there) == 0 && there.st_dev == own.st_dev && there.st_ino == own.st_ino)
            return {name, {}};
        if (::link(from.constData(), to.constData()) == 0)
            return {name, {}};
        if (errno != EEXIST)
            return fail(OMX_SOURCE);
        name = AbstractDownloadFileNames::uniqueFileName(target).first;
    }
    return fail(OMX_SOURCE);
}

bool QtDownloadFileSystem::setLastModifiedTime(const QString& path, const QDateTime& written)
{
    if (!written.isValid())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QDateTime seconds = QDateTime::fromSecsSinceEpoch(written.toSecsSinceEpoch());
    return file.setFileTime(seconds, QFileDevice::FileModificationTime);
}
