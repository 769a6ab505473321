#pragma once

#include <QByteArray>
#include <QVariant>

// Structured values in BLOB columns: the QDataStream form of the Qt 5.12
// format, which stored databases hold; an empty blob is an invalid value.
class SqlStreamBlob
{
public:
    static QByteArray fromVariant(const QVariant& value);
    static QVariant toVariant(const QByteArray& blob);
};
