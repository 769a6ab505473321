/*
 * Unpacks a ZIP archive from memory into a folder. unpackRemoteBanner() opens the archive, has its
 * entry list checked against the target folder and the total size limit, empties the folder and
 * lets unpackEntries() write one entry after another. An entry that is damaged, longer or shorter
 * than listed, or refused by the code checker ends the loop, and the caller then removes what was
 * already written.
 */
#include "banners/remotebannerunpacker.h"

#include "archiveentriescheck.h"
#include "banners/remoteqmlcodesecuritychecker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

namespace {

bool isBannerCodeName(const QString& name)
{
    return name.endsWith(QLatin1String(".qml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".js"), Qt::CaseInsensitive);
}

// Only an end record, which minizip does not open: an archive with no entry.
bool isEmptyZip(const QByteArray& archive)
{
    // The fixed part of an end record is 22 bytes long; bytes 8 to 11 are its two 16-bit entry
    // counts.
    return archive.size() >= 22 && archive.startsWith(QByteArrayLiteral("PK\x05\x06")) &&
           archive.mid(8, 4) == QByteArray(4, '\0');
}

// The shared check reads archives from files.
ArchiveEntriesCheck checkBannerEntries(const QByteArray& archive, const QString& dstDir)
{
    QTemporaryFile file;
    // The check opens the file by name, so buffered bytes must be flushed to it first.
    if (!file.open() || file.write(archive) != archive.size() || !file.flush())
        return ArchiveEntriesCheck::Unreadable;
    return checkArchiveEntries(file.fileName(), dstDir, RemoteBannerUnpackedSizeLimit);
}

AbstractError unpackEntries(QuaZip& zip, const QString& dstDir, const RemoteQmlCodeSecurityChecker& checker)
{
    if (!zip.goToFirstFile())
        return genericError(7, "remotebannerinstaller,102");
    const QDir dst(dstDir);
    do {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return genericError(7, "remotebannerinstaller,118");
        const QString name = info.name;
        // Folder entries hold no data; mkpath() below makes the folders that files need, so an
        // empty one is not created.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly) || zip.getZipError() != UNZ_OK)
            return genericError(7, "remotebannerinstaller,118");
        // No more than the listing said, which the entry check has bounded.
        const qint64 listed = qint64(qMin<quint64>(info.uncompressedSize, quint64(RemoteBannerEntrySizeLimit)));
        // An entry listed with 100 bytes must yield 100 and then nothing; a shorter read or a
        // 101st byte is refused below.
        const QByteArray bytes = entry.read(listed);
        const bool longer = !entry.atEnd() && !entry.read(1).isEmpty();
        entry.close();
        // The error is asked for after close(), because that is where the checksum of the entry is
        // compared.
        if (bytes.size() != listed || longer || entry.getZipError() != UNZ_OK)
            return genericError(7, "remotebannerinstaller,118");
        // Code is checked before its file is created, so refused bytes never reach the folder.
        if (isBannerCodeName(name) && !checker.checkCodeFile(bytes))
            return genericError(9, "remotebannerinstaller,129");

        const QString target = dst.filePath(name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return qtFileError(out, "remotebannerinstaller,141");
        if (out.write(bytes) != bytes.size())
            return qtFileError(out, "remotebannerinstaller,147");
    } while (zip.goToNextFile());
    // goToNextFile() is false at the end of the list and on an error; the error code tells them
    // apart.
    if (zip.getZipError() != UNZ_OK)
        return genericError(7, "remotebannerinstaller,118");
    return {};
}

} // namespace

AbstractError unpackRemoteBanner(const QByteArray& archive, const QString& dstDir,
                                 const RemoteQmlCodeSecurityChecker& checker)
{
    // QBuffer needs an array it may write to, hence the copy; declared first, it outlives the
    // buffer and the reader.
    QByteArray bytes = archive;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (dstDir.isEmpty())
        return genericError(7, "remotebannerinstaller,92");
    if (!zip.open(QuaZip::mdUnzip)) {
        if (!isEmptyZip(archive))
            return genericError(7, "remotebannerinstaller,92");
        QDir(dstDir).removeRecursively();
        return genericError(7, "remotebannerinstaller,102");
    }

    AbstractError error;
    switch (checkBannerEntries(archive, dstDir)) {
    case ArchiveEntriesCheck::Inside:
        break;
    case ArchiveEntriesCheck::Unreadable:
    case ArchiveEntriesCheck::Outside:
    case ArchiveEntriesCheck::TooLarge:
    case ArchiveEntriesCheck::Duplicate:
        error = genericError(7, "remotebannerinstaller,96");
        break;
    }
    // The unpacking starts from nothing.
    QDir(dstDir).removeRecursively();
    if (!error.isError())
        error = unpackEntries(zip, dstDir, checker);
    zip.close();
    if (error.isError())
        QDir(dstDir).removeRecursively();
    return error;
}
