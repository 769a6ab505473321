/*
 * Judges names sent by a peer, either one path or all those in a download record, where a single
 * bad name refuses the whole record.
 */
#include "remotefilenamerules.h"

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

bool isSafeRemoteFilePath(const QString& path)
{
    return AbstractDownloadFileNames::isSafeRelativePath(path);
}

bool hasSafeRemoteFileNames(const AbstractDownloadPersistentInfo& info)
{
    for (const auto& file : info.files) {
        // A record being built may not have named its files yet.
        if (!file.path.isEmpty() && !isSafeRemoteFilePath(file.path))
            return false;
        if (!file.tmpPath.isEmpty() && !isSafeRemoteFilePath(file.tmpPath))
            return false;
    }
    // Joined before the check, as harmless halves can make a bad whole: "." and "." give "..". It
    // must be a bare name, without separators.
    const QString title = info.rarelySet->preferredFileTitle + info.rarelySet->preferredFileExt;
    return title.isEmpty() || (isSafeRemoteFilePath(title) && !title.contains(QLatin1Char('/')) &&
                               !title.contains(QLatin1Char('\\')));
}
