#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantHash>

// Writes the hashes of plain values that records hold (numbers, texts, byte
// arrays, URLs, hashes and lists of them) straight into the bytes a QDataStream of the Qt 5.12 format gives:
// the stream's device takes a call for every number and text, several times
// what the record's values cost. False, with nothing appended, for a hash
// holding a value of another type; the stream writes those.
class SqlStreamBlobFastWriter
{
public:
    SqlStreamBlobFastWriter() = delete;

    static bool appendHash(QByteArray& out, const QVariantHash& hash);
    static bool appendHashList(QByteArray& out, const QList<QVariantHash>& list);
};
