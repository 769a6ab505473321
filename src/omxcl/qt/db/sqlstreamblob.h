#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

// Structured values in BLOB columns: the QDataStream form of the Qt 5.12
// format, which stored databases hold; an empty blob is an invalid value.
class SqlStreamBlob
{
public:
    static QByteArray fromVariant(const QVariant& value);
    static QVariant toVariant(const QByteArray& blob);

    // Any streamable value in the same format; a blob that does not read back
    // whole leaves T() and gives false.
    template <class T>
    static QByteArray write(const T& value);
    template <class T>
    static bool read(const QByteArray& blob, T& value);
};

template <class T>
QByteArray SqlStreamBlob::write(const T& value)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    stream << value;
    return blob;
}

template <class T>
bool SqlStreamBlob::read(const QByteArray& blob, T& value)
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
