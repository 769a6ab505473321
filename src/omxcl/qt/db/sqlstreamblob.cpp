/*
 * Both go through the QVariant form of the templates, which stores the type too.
 */
#include "qt/db/sqlstreamblob.h"

QByteArray SqlStreamBlob::fromVariant(const QVariant& value)
{
    return write(value);
}

QVariant SqlStreamBlob::toVariant(const QByteArray& blob)
{
    QVariant value;
    if (!blob.isEmpty())
        read(blob, value);
    return value;
}
