#include "qtdownloadfilesystem.h"

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "fs/qt/qtuserfilemode.h"
#include "qtapplogstream.h"

#include <QFile>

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
    const bool existed = file.exists();
    if (!file.open(openMode))
        return qtFileError(file, OMX_SOURCE);
    if (!existed)
        QtUserFileMode::applyToFile(path);

    // ftruncate leaves a hole where the file system supports sparse files.
    if (size != 0 && !file.resize(size)) {
        file.close();
        return AbstractError(5, "QtFileError", OMX_SOURCE);
    }
    file.close();
    return {};
}

std::pair<QString, AbstractError> QtDownloadFileSystem::renameToUniqueName(const QString& source,
                                                                           const QString& target)
{
    QFile file(source);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // rename() refuses an existing target, so a name taken in between is not overwritten.
        const QString name = AbstractDownloadFileNames::uniqueFileName(target).first;
        if (file.rename(name))
            return {name, {}};
    }
    return {QString(), qtFileError(file, OMX_SOURCE)};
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
