#include "archiveentriescheck.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QRegularExpression>
#include <quazip.h>
#include <quazipfileinfo.h>

namespace {

bool isEntryNameInside(const QString& name, const QString& base)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.isEmpty() || name.contains(QChar(0)) || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')) ||
        name.split(separators).contains(QStringLiteral("..")))
        return false;
    const QString target = QDir::cleanPath(base + name);
    return (target + QLatin1Char('/')).startsWith(base);
}

} // namespace

ArchiveEntriesCheck checkArchiveEntries(const QString& archivePath, const QString& folder, qint64 maxUnpackedSize)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return ArchiveEntriesCheck::Unreadable;
    const QList<QuaZipFileInfo64> entries = zip.getFileInfoList64();
    const bool listed = zip.getZipError() == UNZ_OK;
    zip.close();
    if (!listed)
        return ArchiveEntriesCheck::Unreadable;
    const QString base = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    qint64 total = 0;
    QSet<QString> targets;
    for (const QuaZipFileInfo64& entry : entries) {
        // A link could lead the entries after it anywhere.
        if (entry.isSymbolicLink() || !isEntryNameInside(entry.name, base))
            return ArchiveEntriesCheck::Outside;
        // Readers of the listing take the first of two, the unpacker keeps the
        // last: what was looked at would not be what is installed.
        const QString target = QDir::cleanPath(base + entry.name);
        if (targets.contains(target))
            return ArchiveEntriesCheck::Duplicate;
        targets.insert(target);
        const quint64 size = entry.uncompressedSize;
        if (size > quint64(maxUnpackedSize) || total > maxUnpackedSize - qint64(size))
            return ArchiveEntriesCheck::TooLarge;
        total += qint64(size);
    }
    return ArchiveEntriesCheck::Inside;
}
