#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QBitArray>
#include <QString>

// The names a torrent's files have on disk, the same rules the file
// operations of other downloads follow, and the progress of each file.
class BtDownloadFileOps
{
public:
    // Priority 0: under ".unwanted"; selected and incomplete: with the partial
    // suffix; otherwise the final name.
    static QString diskName(const AbstractDownloadFileInfo& file, const QString& partialSuffix);
    // Sets every file's tmpPath to its disk name; true when any changed.
    static bool applyDiskNames(AbstractDownloadPersistentInfo& info, const QString& partialSuffix);

    // "done" of every section from the verified pieces; true when any changed.
    static bool updateSections(AbstractDownloadFileInfo& file, qint64 fileOffset, qint64 pieceLength,
                               const QBitArray& pieces);

    // To play a file while it comes: the pieces of its first 5 % (at least
    // 2 MiB) and its last piece, in the order they are wanted.
    static QList<int> playFirstPieces(qint64 fileOffset, qint64 fileSize, qint64 pieceLength);

    // Whether this process holds a file open under the folder.
    static bool hasOpenFilesUnder(const QString& folder);
};
