#include "appvarianthashfile.h"

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QMetaType>
#include <QSaveFile>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Smallest stream forms: a count or a string's length is four bytes, a value
// five (its type and null flag).
constexpr qint64 MinStringBytes = 4;
constexpr qint64 MinValueBytes = 5;

// Types whose stream form holds no count of its own (texts and byte arrays
// are read in bounded slices by QDataStream itself).
bool isPlainValueType(quint32 type)
{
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

class CheckedVariantReader
{
public:
    explicit CheckedVariantReader(QIODevice& device) : m_device(device), m_stream(&device)
    {
        m_stream.setVersion(AppVariantHashFile::StreamVersion);
    }

    bool readWholeHash(QVariantHash* hash)
    {
        return readMapBody(hash, 0) && m_device.atEnd();
    }

private:
    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    qint64 bytesLeft() const { return m_device.size() - m_device.pos(); }

    bool readCount(qint64 minItemBytes, quint32* count)
    {
        m_stream >> *count;
        return ok() && qint64(*count) * minItemBytes <= bytesLeft();
    }

    bool readString(QString* text)
    {
        m_stream >> *text;
        return ok();
    }

    // A QVariantHash or QVariantMap: keys and values, in stream order.
    template <typename Map>
    bool readMapBody(Map* map, int depth)
    {
        quint32 count = 0;
        if (depth > AppVariantHashFile::MaxNesting || !readCount(MinStringBytes + MinValueBytes, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant value;
            if (!readString(&key) || !readVariant(&value, depth + 1))
                return false;
            map->insert(key, value);
        }
        return true;
    }

    bool readListBody(QVariantList* list, int depth)
    {
        quint32 count = 0;
        if (depth > AppVariantHashFile::MaxNesting || !readCount(MinValueBytes, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QVariant value;
            if (!readVariant(&value, depth + 1))
                return false;
            list->append(value);
        }
        return true;
    }

    bool readStringListBody(QStringList* list)
    {
        quint32 count = 0;
        if (!readCount(MinStringBytes, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString text;
            if (!readString(&text))
                return false;
            list->append(text);
        }
        return true;
    }

    bool readVariant(QVariant* value, int depth)
    {
        quint32 type = 0;
        qint8 isNull = 0;
        m_stream >> type >> isNull;
        if (!ok())
            return false;
        switch (type) {
        case QMetaType::UnknownType:
            *value = QVariant();
            return true;
        case QMetaType::QVariantHash: {
            QVariantHash hash;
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
            if (!readStringListBody(&list))
                return false;
            *value = list;
            return true;
        }
        default:
            break;
        }
        // Named and other types may carry counts that QDataStream reserves for unchecked.
        if (!isPlainValueType(type))
            return false;
        const QMetaType metaType{int(type)};
        QVariant plain(metaType);
        if (!metaType.load(m_stream, plain.data()) || !ok())
            return false;
        *value = std::move(plain);
        return true;
    }

    QIODevice& m_device;
    QDataStream m_stream;
};

} // namespace

QByteArray AppVariantHashFile::serialize(const QVariantHash& hash, bool* ok)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << hash;
    if (ok)
        *ok = stream.status() == QDataStream::Ok;
    return bytes;
}

bool AppVariantHashFile::deserialize(const QByteArray& bytes, QVariantHash* hash)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return deserialize(buffer, hash);
}

bool AppVariantHashFile::deserialize(QIODevice& device, QVariantHash* hash)
{
    hash->clear();
    CheckedVariantReader reader(device);
    if (reader.readWholeHash(hash))
        return true;
    hash->clear();
    return false;
}

AbstractError AppVariantHashFile::write(const QString& path, const QVariantHash& hash)
{
    bool serialized = false;
    const QByteArray bytes = serialize(hash, &serialized);
    if (!serialized)
        return genericError(7, OMX_SOURCE);
    return saveWhole(path, bytes);
}

AbstractError AppVariantHashFile::saveWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return qtFileError(file, OMX_SOURCE);
    return writeWholeAndCommit(file, bytes);
}

AbstractError AppVariantHashFile::read(const QString& path, QVariantHash* hash)
{
    hash->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return qtFileError(file, OMX_SOURCE);
    if (!deserialize(file, hash)) {
        if (file.error() != QFileDevice::NoError)
            return qtFileError(file, OMX_SOURCE);
        return genericError(8, OMX_SOURCE);
    }
    return AbstractError();
}
