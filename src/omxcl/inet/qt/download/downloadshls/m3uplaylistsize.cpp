/*
 * Copies a fetched playlist's bytes out of a download record, either from memory or from the one
 * file in its folder.
 */
#include "m3uplaylistsize.h"

#include "inet/qt/download/abstractdownloadfilenames.h"

#include <QFile>

bool takeM3UPlaylistBytes(const AbstractDownloadPersistentInfo& child, QByteArray* bytes)
{
    if (child.destination.type == DdtMemory) {
        *bytes = child.destination.data;
        return true;
    }
    if (child.destination.type != DdtFolder || child.files.size() != 1
        || !AbstractDownloadFileNames::isSafeRelativePath(child.files.first().path))
        return false;
    QFile file(AbstractDownloadFileNames::withTrailingSlash(child.destination.path) + child.files.first().path);
    // The size is checked before the read, so an oversized file is not loaded first.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kM3UMaxPlaylistSize)
        return false;
    *bytes = file.readAll();
    return true;
}
