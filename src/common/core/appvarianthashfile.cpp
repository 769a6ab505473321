/*
 * Turns a QVariantHash into bytes and back, in memory or through a file. Writing serializes
 * everything before the target is opened, so a hash that can't be serialized never touches the
 * file; reading goes through the checked reader in each case. Errors of the file itself are
 * reported apart from errors of the content.
 */
#include "appvarianthashfile.h"

#include "data/qt/checkedvariantstreamreader.h"
#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>

QByteArray AppVariantHashFile::serialize(const QVariantHash& hash, bool* ok)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Must precede the first output and match the version given to the reader, as the encoding
    // depends on it.
    stream.setVersion(StreamVersion);
    stream << hash;
    if (ok)
        *ok = stream.status() == QDataStream::Ok;
    return bytes;
}

bool AppVariantHashFile::deserialize(const QByteArray& bytes, QVariantHash* hash)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return deserialize(buffer, hash);
}

bool AppVariantHashFile::deserialize(QIODevice& device, QVariantHash* hash)
{
    hash->clear();
    CheckedVariantStreamReader reader(device, StreamVersion);
    if (reader.read(hash) && reader.atEnd())
        return true;
    // A failed read may have filled part of the hash.
    hash->clear();
    return false;
}

AbstractError AppVariantHashFile::write(const QString& path, const QVariantHash& hash)
{
    bool serialized = false;
    const QByteArray bytes = serialize(hash, &serialized);
    if (!serialized)
        return genericError(7, OMX_SOURCE);
    return saveWhole(path, bytes);
}

AbstractError AppVariantHashFile::saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return qtFileError(file, OMX_SOURCE);
    return writeWholeAndCommit(file, bytes);
}

AbstractError AppVariantHashFile::read(const QString& path, QVariantHash* hash)
{
    hash->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return qtFileError(file, OMX_SOURCE);
    if (!deserialize(file, hash)) {
        // Asked first, so that a read error halfway is not reported as malformed content.
        if (file.error() != QFileDevice::NoError)
            return qtFileError(file, OMX_SOURCE);
        return genericError(8, OMX_SOURCE);
    }
    return AbstractError();
}
