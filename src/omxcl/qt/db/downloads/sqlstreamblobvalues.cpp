/*
 * Converts containers to and from their BLOB forms, trying SqlStreamBlobFastWriter first when
 * writing hashes and lists, and SqlStreamBlob for what that refuses. Reading and single variants
 * go to SqlStreamBlob directly.
 */
#include "qt/db/downloads/sqlstreamblobvalues.h"

#include "qt/db/downloads/sqlstreamblobfastwriter.h"
#include "qt/db/sqlstreamblob.h"

QByteArray SqlStreamBlobValues::fromHash(const QVariantHash& hash)
{
    // Needed before the fast writer, which would write a count of 0 for an empty hash.
    if (hash.isEmpty())
        return QByteArray();
    QByteArray blob;
    if (SqlStreamBlobFastWriter::appendHash(blob, hash))
        return blob;
    // A refusing fast writer appends nothing, so no partial bytes are lost by starting over here.
    return SqlStreamBlob::write(hash);
}

QVariantHash SqlStreamBlobValues::toHash(const QByteArray& blob)
{
    QVariantHash hash;
    if (!blob.isEmpty())
        SqlStreamBlob::read(blob, hash);
    return hash;
}

QByteArray SqlStreamBlobValues::fromHashList(const QList<QVariantHash>& list)
{
    QByteArray blob;
    if (SqlStreamBlobFastWriter::appendHashList(blob, list))
        return blob;
    return SqlStreamBlob::write(list);
}

QList<QVariantHash> SqlStreamBlobValues::toHashList(const QByteArray& blob)
{
    QList<QVariantHash> list;
    if (!blob.isEmpty())
        SqlStreamBlob::read(blob, list);
    return list;
}

QByteArray SqlStreamBlobValues::fromVariant(const QVariant& value)
{
    return SqlStreamBlob::fromVariant(value);
}

QVariant SqlStreamBlobValues::toVariant(const QByteArray& blob)
{
    return SqlStreamBlob::toVariant(blob);
}
