#include "archiveentriescheck.h"

#include "windowedfile.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QStringView>
#include <quazip.h>
#include <quazipfileinfo.h>

namespace {

// Any part between separators ('/' or '\\') that is "..": looked for in place,
// since a list of parts for each of many entries cost most of the check.
bool hasParentPart(QStringView name)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != QLatin1Char('/') && name[i] != QLatin1Char('\\'))
            continue;
        if (name.sliced(start, i - start) == QLatin1String(".."))
            return true;
        start = i + 1;
    }
    return false;
}

// The entry's clean path below base, or an empty one when it is not inside.
QString entryTarget(const QString& name, const QString& base)
{
    if (name.isEmpty() || name.contains(QChar(0)) || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')) ||
        hasParentPart(name))
        return {};
    QString target = QDir::cleanPath(base + name);
    return (target + QLatin1Char('/')).startsWith(base) ? target : QString();
}

} // namespace

ArchiveEntriesCheck checkArchiveEntries(const QString& archivePath, const QString& folder, qint64 maxUnpackedSize)
{
    WindowedFile file(archivePath);
    QuaZip zip(&file);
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
    targets.reserve(entries.size());
    for (const QuaZipFileInfo64& entry : entries) {
        // A link could lead the entries after it anywhere.
        const QString target = entry.isSymbolicLink() ? QString() : entryTarget(entry.name, base);
        if (target.isEmpty())
            return ArchiveEntriesCheck::Outside;
        // Readers of the listing take the first of two, the unpacker keeps the
        // last: what was looked at would not be what is installed.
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
