/*
 * Packs a folder tree into a ZIP on a device supplied by the caller. archive() picks the logs or
 * the whole data folder, walks it and names the entries relative to that folder, then has
 * addFolderEntry or addFileEntry write them through the shared QuaZip object. The first entry that
 * fails ends the walk, and the result is true only if closing the archive also succeeded.
 */
#include "appservicefilesarchiver.h"

#include "qt/misc/qtappconfigbase.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

namespace {

constexpr qint64 ArchiveReadChunk = 1024 * 1024;

bool addFolderEntry(QuaZip& zip, const QString& name, const QString& path)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path)))
        return false;
    entry.close();
    return entry.getZipError() == ZIP_OK;
}

// Compressed only when that makes the entry smaller.
bool addFileEntry(QuaZip& zip, const QString& name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    int method = Z_DEFLATED;
    QByteArray whole;
    // Checked files are read whole into memory for a trial compression. A 1000-byte file that
    // qCompress turns into 1010 bytes gains nothing (1010 - 10 = 1000) and is stored.
    const bool checked = file.size() <= AppServiceFilesArchiver::MaxCheckedEntrySize;
    if (checked) {
        whole = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        // qCompress adds a 4-byte size and the zlib frame around the deflated data.
        if (whole.isEmpty() || qCompress(whole).size() - 10 >= whole.size())
            method = 0;
    }
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path), nullptr, 0, method,
                    method ? Z_DEFAULT_COMPRESSION : 0))
        return false;
    bool written = true;
    if (checked) {
        written = entry.write(whole) == whole.size();
    } else {
        while (written && !file.atEnd()) {
            const QByteArray chunk = file.read(ArchiveReadChunk);
            written = file.error() == QFileDevice::NoError && entry.write(chunk) == chunk.size();
        }
    }
    // Closing finishes the entry in the archive and can itself fail, so the error is read after
    // it.
    entry.close();
    return written && entry.getZipError() == ZIP_OK;
}

} // namespace

AppServiceFilesArchiver::AppServiceFilesArchiver(QSharedPointer<QtAppConfigBase> config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
}

AppServiceFilesArchiver::~AppServiceFilesArchiver() = default;

bool AppServiceFilesArchiver::archive(QIODevice* device, bool logsOnly)
{
    QuaZip zip(device);
    if (!zip.open(QuaZip::mdCreate)) {
        OMX_LOG_DEFAULT << "[AppServiceFilesArchiver]: the archive cannot be written: " << zip.getZipError();
        return false;
    }
    const QDir folder = logsOnly ? m_config->logsDir() : m_config->localDataDir();
    QString base = folder.absolutePath();
    // The trailing separator makes the prefix cut leave a relative name: with base /data/, the
    // path /data/logs/a.txt becomes logs/a.txt.
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    // An archive written inside the folder would read itself while it grows.
    const auto* outputFile = qobject_cast<QFileDevice*>(device);
    // Empty for a device that is not a file, which turns the comparison in the loop off.
    const QString outputPath = outputFile ? QFileInfo(outputFile->fileName()).canonicalFilePath() : QString();
    bool ok = true;
    QDirIterator it(folder.absolutePath(), QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QString path = it.next();
        const QFileInfo entry = it.fileInfo();
        // The iterator has no filter set, so it can return these two as well.
        if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
            continue;
        if (!path.startsWith(base)) {
            ok = false;
            break;
        }
        if (!outputPath.isEmpty() && !entry.isDir() && entry.canonicalFilePath() == outputPath)
            continue;
        QString name = path.mid(base.size());
        if (entry.isDir()) {
            // In a ZIP the trailing slash is what marks an entry as a folder.
            if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('\\')))
                name += QLatin1Char('/');
            ok = addFolderEntry(zip, name, path);
        } else {
            ok = addFileEntry(zip, name, path);
        }
        if (!ok)
            OMX_LOG_DEFAULT << "[AppServiceFilesArchiver]: " << path << " cannot be archived";
    }
    // Closing writes the central directory, which readers need to find the entries, so its error
    // counts too.
    zip.close();
    return ok && zip.getZipError() == ZIP_OK;
}
