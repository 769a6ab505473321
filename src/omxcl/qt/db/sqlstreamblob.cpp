#include "qt/db/sqlstreamblob.h"

#include <QDataStream>
#include <QIODevice>

QByteArray SqlStreamBlob::fromVariant(const QVariant& value)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    stream << value;
    return blob;
}

QVariant SqlStreamBlob::toVariant(const QByteArray& blob)
{
    QVariant value;
    if (blob.isEmpty())
        return value;
    QDataStream stream(blob);
    stream.setVersion(QDataStream::Qt_5_12);
    stream >> value;
    if (stream.status() != QDataStream::Ok)
        return QVariant();
    return value;
}
