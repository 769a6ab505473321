#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include "data/qt/checkedvariantstreamreader.h"

// Structured values in BLOB columns: the QDataStream form of the Qt 5.12
// format, which stored databases hold; an empty blob is an invalid value.
class SqlStreamBlob
{
public:
    static QByteArray fromVariant(const QVariant& value);
    static QVariant toVariant(const QByteArray& blob);

    // A value in the same format; a blob that does not read back whole leaves
    // T() and gives false. Reading takes the types that the checked reader
    // takes: a database may be damaged or come from elsewhere.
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
    QBuffer buffer;
    buffer.setData(blob);
    buffer.open(QIODevice::ReadOnly);
    CheckedVariantStreamReader reader(buffer, QDataStream::Qt_5_12);
    T read;
    if (!reader.read(&read)) {
        value = T();
        return false;
    }
    value = std::move(read);
    return true;
}
