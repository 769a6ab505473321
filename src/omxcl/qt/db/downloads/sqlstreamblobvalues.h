#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QVariant>
#include <QVariantHash>

// BLOB forms of the containers the download tables keep, in the Qt 5.12 stream
// format that stored databases hold. An empty hash has an empty blob; an empty
// blob, or one that does not read back whole, reads as an empty value.
class SqlStreamBlobValues
{
public:
    SqlStreamBlobValues() = delete;

    static QByteArray fromHash(const QVariantHash& hash);
    static QVariantHash toHash(const QByteArray& blob);
    // Written also when empty: the count 0.
    static QByteArray fromHashList(const QList<QVariantHash>& list);
    static QList<QVariantHash> toHashList(const QByteArray& blob);
    static QByteArray fromVariant(const QVariant& value);
    static QVariant toVariant(const QByteArray& blob);

    // Plain values in the same format, for columns that hold one container.
    template <class T>
    static QByteArray write(const T& value);
    template <class T>
    static bool read(const QByteArray& blob, T& value);
};

template <class T>
QByteArray SqlStreamBlobValues::write(const T& value)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    stream << value;
    return blob;
}

template <class T>
bool SqlStreamBlobValues::read(const QByteArray& blob, T& value)
{
    QDataStream stream(blob);
    stream.setVersion(QDataStream::Qt_5_12);
    stream >> value;
    if (stream.status() != QDataStream::Ok) {
        value = T();
        return false;
    }
    return true;
}
