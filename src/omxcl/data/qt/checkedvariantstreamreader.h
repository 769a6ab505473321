#pragma once

#include <QDataStream>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

class QIODevice;

// Reads the QDataStream forms of values from bytes that another installation,
// a peer or a damaged file supplies, trusting no count in them: QDataStream
// reserves whatever a container's count says, so a few bytes could ask for
// gigabytes. Each count is checked against the bytes left before anything is
// read for it, nesting is bounded, and inside a variant only the containers
// below and types whose stream form holds no count of its own are taken.
class CheckedVariantStreamReader
{
public:
    // Far deeper than any tree of downloads: only damage nests this deep.
    static constexpr int MaxNesting = 96;

    CheckedVariantStreamReader(QIODevice& device, QDataStream::Version version);

    // Each gives false on damage, on a count beyond the bytes left or on a
    // type it does not take; the value is then incomplete.
    bool read(QVariant* value);
    bool read(QVariantHash* hash);
    bool read(QList<QVariantHash>* list);
    bool read(QStringList* list);
    bool read(QList<QStringList>* lists);
    bool read(QList<qint64>* list);

    bool atEnd() const;

private:
    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    qint64 bytesLeft() const;
    bool readCount(qint64 minItemBytes, quint32* count);
    bool readString(QString* text);
    template <typename Map>
    bool readMapBody(Map* map, int depth);
    bool readListBody(QVariantList* list, int depth);
    bool readVariant(QVariant* value, int depth);

    QIODevice& m_device;
    QDataStream m_stream;
};
