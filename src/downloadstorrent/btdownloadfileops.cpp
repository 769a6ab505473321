/*
 * Works out a torrent file's name on disk, counts the verified bytes of its sections, picks the
 * pieces that playback needs first, and checks /proc for files still open under a folder. The
 * functions share no state. applyDiskNames and updateSections write into the record they are given
 * and return whether anything in it differs now.
 */
#include "btdownloadfileops.h"

#include "inet/qt/download/abstractdownloadfilenames.h"

#include <QDir>
#include <QFileInfo>

QString BtDownloadFileOps::diskName(const AbstractDownloadFileInfo& file, const QString& partialSuffix)
{
    // Tested first, so a deselected file goes to the unwanted path even when it is complete or a
    // partial suffix is set.
    if (!file.isSelected())
        return AbstractDownloadFileNames::unwantedFilePath(file.path, true);
    if (!partialSuffix.isEmpty() && !file.isComplete())
        return file.path + QLatin1Char('.') + partialSuffix;
    return file.path;
}

bool BtDownloadFileOps::applyDiskNames(AbstractDownloadPersistentInfo& info, const QString& partialSuffix)
{
    bool changed = false;
    for (AbstractDownloadFileInfo& file : info.files) {
        const QString name = diskName(file, partialSuffix);
        // An empty tmpPath means the file already bears its final name.
        const QString tmp = name == file.path ? QString() : name;
        if (tmp != file.tmpPath) {
            file.tmpPath = tmp;
            changed = true;
        }
    }
    return changed;
}

bool BtDownloadFileOps::updateSections(AbstractDownloadFileInfo& file, qint64 fileOffset, qint64 pieceLength,
                                       const QBitArray& pieces)
{
    if (pieceLength <= 0)
        return false;
    bool changed = false;
    for (AbstractDownloadFileSection& s : file.sections) {
        const qint64 begin = fileOffset + s.offset;
        const qint64 end = begin + s.size;
        qint64 done = 0;
        // Adds the overlap of each verified piece with the section. With pieces of 100 bytes and a
        // section from 250 to 420, pieces 2, 3 and 4 add up to 50, 100 and 20.
        for (qint64 p = begin / pieceLength; p * pieceLength < end && p < pieces.size(); ++p)
            if (pieces.testBit(int(p)))
                done += qMin(end, (p + 1) * pieceLength) - qMax(begin, p * pieceLength);
        if (done != s.done) {
            s.done = done;
            changed = true;
        }
    }
    return changed;
}

bool BtDownloadFileOps::hasOpenFilesUnder(const QString& folder)
{
    // The link targets in /proc are resolved paths, so the folder must be canonical to match as a
    // prefix. A missing folder gives an empty canonical path, which the length test below refuses
    // together with "/".
    const QString root = AbstractDownloadFileNames::withTrailingSlash(QDir(folder).canonicalPath());
    if (root.size() <= 1)
        return false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(root))
            return true;
    }
    return false;
}

QList<int> BtDownloadFileOps::playFirstPieces(qint64 fileOffset, qint64 fileSize, qint64 pieceLength)
{
    QList<int> pieces;
    if (fileSize <= 0 || pieceLength <= 0 || fileOffset < 0)
        return pieces;
    // A 10 MiB file gets a head of 2 MiB, a 100 MiB file one of 5 MiB, and a 1 MiB file is wanted
    // whole.
    const qint64 head = qMin(fileSize, qMax<qint64>(fileSize / 20, qint64(2) << 20));
    const int first = int(fileOffset / pieceLength);
    const int headLast = int((fileOffset + head - 1) / pieceLength);
    const int last = int((fileOffset + fileSize - 1) / pieceLength);
    for (int p = first; p <= headLast; ++p)
        pieces.append(p);
    // Skipped when the head already reaches the last piece, so no piece is listed twice.
    if (last > headLast)
        pieces.append(last);
    return pieces;
}
