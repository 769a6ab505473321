#pragma once

#include <QByteArray>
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
};
