/*
 * Decodes variants, hashes, lists and string lists from a QDataStream whose counts may be false.
 * The public read calls drive the private body readers, which recurse through readVariant for
 * nested values and pass a depth that bounds the recursion. Container counts go through readCount,
 * which compares them with what the device still holds. Stream and device share one position, so
 * reads continue where the last one stopped, and the first failure ends the whole read with false.
 */
#include "data/qt/checkedvariantstreamreader.h"

#include <QIODevice>
#include <QMetaType>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Smallest stream forms: a count or a string's length is four bytes, a value
// five (its type and null flag).
constexpr qint64 CheckedMinStringBytes = 4;
constexpr qint64 CheckedMinValueBytes = 5;

// Types whose stream form holds no count of its own (texts, byte arrays and
// bit arrays are read in bounded slices by QDataStream itself).
bool isPlainStreamValueType(quint32 type)
{
    // An allow-list: a type id missing here falls to the default and is refused. Before adding a
    // type, make sure its stream form carries no element count that QDataStream would reserve for.
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QBitArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
        return true;
    default:
        return false;
    }
}

} // namespace

CheckedVariantStreamReader::CheckedVariantStreamReader(QIODevice& device, QDataStream::Version version)
    : m_device(device), m_stream(&device)
{
    // The version decides how values are laid out, so it is set before the first read.
    m_stream.setVersion(version);
}

bool CheckedVariantStreamReader::atEnd() const
{
    return m_device.atEnd();
}

qint64 CheckedVariantStreamReader::bytesLeft() const
{
    // QDataStream keeps no read-ahead of its own, so the device position is exactly where the next
    // read starts.
    return m_device.size() - m_device.pos();
}

bool CheckedVariantStreamReader::readCount(qint64 minItemBytes, quint32* count)
{
    m_stream >> *count;
    // The status comes first because a failed read leaves a count of zero, which would pass the
    // size test. With 20 bytes left and 9 per item, a count of 2 passes (18) and 3 is refused
    // (27). The product is taken in 64 bits, so a large 32-bit count cannot wrap.
    return ok() && qint64(*count) * minItemBytes <= bytesLeft();
}

bool CheckedVariantStreamReader::readString(QString* text)
{
    m_stream >> *text;
    return ok();
}

bool CheckedVariantStreamReader::read(QVariant* value)
{
    // The target is assigned once a value has been read whole; after a failure it still holds its
    // earlier content.
    return readVariant(value, 0);
}

bool CheckedVariantStreamReader::read(QVariantHash* hash)
{
    hash->clear();
    // Expects a bare body, count first, without the type and null flag that precede a hash inside
    // a variant.
    return readMapBody(hash, 0);
}

bool CheckedVariantStreamReader::read(QList<QVariantHash>* list)
{
    list->clear();
    quint32 count = 0;
    // Even an empty hash takes four bytes, its own count, so the string minimum fits here too.
    if (!readCount(CheckedMinStringBytes, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QVariantHash hash;
        // Starts at depth 1 because the outer list already counts as a level.
        if (!readMapBody(&hash, 1))
            return false;
        list->append(std::move(hash));
    }
    return true;
}

bool CheckedVariantStreamReader::read(QStringList* list)
{
    list->clear();
    quint32 count = 0;
    if (!readCount(CheckedMinStringBytes, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        if (!readString(&text))
            return false;
        list->append(text);
    }
    return true;
}

bool CheckedVariantStreamReader::read(QList<QStringList>* lists)
{
    lists->clear();
    quint32 count = 0;
    // An inner list is at least its four-byte count; the inner read then checks that count against
    // the bytes left at that point.
    if (!readCount(CheckedMinStringBytes, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QStringList list;
        if (!read(&list))
            return false;
        lists->append(std::move(list));
    }
    return true;
}

bool CheckedVariantStreamReader::read(QList<qint64>* list)
{
    list->clear();
    quint32 count = 0;
    if (!readCount(qint64(sizeof(qint64)), &count))
        return false;
    // The count was checked at eight bytes a number, so this reserves no more than the input still
    // holds.
    list->reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint64 number = 0;
        m_stream >> number;
        if (!ok())
            return false;
        list->append(number);
    }
    return true;
}

// A QVariantHash or QVariantMap: keys and values, in stream order.
template <typename Map>
bool CheckedVariantStreamReader::readMapBody(Map* map, int depth)
{
    quint32 count = 0;
    // Depth is tested before the count is read: a body at depth 96 is taken, one at 97 refused.
    // The smallest pair is an empty key and a bare value header, 4 + 5 = 9 bytes.
    if (depth > MaxNesting || !readCount(CheckedMinStringBytes + CheckedMinValueBytes, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant value;
        if (!readString(&key) || !readVariant(&value, depth + 1))
            return false;
        // A repeated key replaces the earlier value, so the map can end up smaller than the count.
        map->insert(key, value);
    }
    return true;
}

bool CheckedVariantStreamReader::readListBody(QVariantList* list, int depth)
{
    quint32 count = 0;
    if (depth > MaxNesting || !readCount(CheckedMinValueBytes, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QVariant value;
        if (!readVariant(&value, depth + 1))
            return false;
        list->append(value);
    }
    return true;
}

bool CheckedVariantStreamReader::readVariant(QVariant* value, int depth)
{
    quint32 type = 0;
    qint8 isNull = 0;
    // The null flag is read to move past it; the value itself follows.
    m_stream >> type >> isNull;
    if (!ok())
        return false;
    switch (type) {
    case QMetaType::UnknownType:
        *value = QVariant();
        return true;
    case QMetaType::QVariantHash: {
        QVariantHash hash;
        // The depth is passed on unchanged; the body reader adds one for the values inside.
        if (!readMapBody(&hash, depth))
            return false;
        *value = hash;
        return true;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readMapBody(&map, depth))
            return false;
        *value = map;
        return true;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        if (!readListBody(&list, depth))
            return false;
        *value = list;
        return true;
    }
    case QMetaType::QStringList: {
        QStringList list;
        // Needs no depth, since strings cannot nest further.
        if (!read(&list))
            return false;
        *value = list;
        return true;
    }
    default:
        break;
    }
    // Named and other types may carry counts that QDataStream reserves for unchecked.
    if (!isPlainStreamValueType(type))
        return false;
    const QMetaType metaType{int(type)};
    QVariant plain(metaType);
    // load tells whether the type can be streamed, not whether the bytes sufficed, hence the
    // status check as well.
    if (!metaType.load(m_stream, plain.data()) || !ok())
        return false;
    *value = std::move(plain);
    return true;
}
