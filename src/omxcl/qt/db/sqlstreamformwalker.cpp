#include "qt/db/sqlstreamformwalker.h"

#include <QIODevice>
#include <QMetaType>
#include <QtEndian>

namespace {

bool isPlainStreamValueType(quint32 type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QUrl:
        return true;
    default:
        return false;
    }
}

} // namespace

SqlStreamFormWalker::SqlStreamFormWalker(const QByteArray& blob) : m_blob(blob), m_stream(m_blob)
{
    m_stream.setVersion(QDataStream::Qt_5_12);
}

bool SqlStreamFormWalker::readCount(quint32* count)
{
    m_stream >> *count;
    // Each item takes four bytes at least: a larger count is damage, not a reason to reserve.
    return isOk() && qint64(*count) * 4 <= bytesLeft();
}

bool SqlStreamFormWalker::readKey(QStringView* key)
{
    // Keys are short: read into a buffer of our own, not into a new string each.
    quint32 bytes = 0;
    m_stream >> bytes;
    if (!isOk() || bytes == 0xffffffffu || bytes % 2 != 0 || bytes > sizeof(m_keyBuffer) || qint64(bytes) > bytesLeft())
        return false;
    if (m_stream.readRawData(reinterpret_cast<char*>(m_keyBuffer), int(bytes)) != int(bytes))
        return false;
    const qsizetype length = bytes / 2;
    for (qsizetype i = 0; i < length; ++i)
        m_keyBuffer[i] = qFromBigEndian(m_keyBuffer[i]);
    *key = QStringView(m_keyBuffer, length);
    return true;
}

bool SqlStreamFormWalker::readTypeHeader(quint32* type)
{
    qint8 isNull = 0;
    m_stream >> *type >> isNull;
    return isOk();
}

bool SqlStreamFormWalker::readValue(quint32 type, QVariant* value)
{
    if (type == ListType) {
        quint32 count = 0;
        if (!readCount(&count))
            return false;
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            quint32 itemType = 0;
            QVariant item;
            if (!readTypeHeader(&itemType) || !readValue(itemType, &item))
                return false;
            list.append(std::move(item));
        }
        *value = std::move(list);
        return true;
    }
    if (!isPlainStreamValueType(type))
        return false;
    const QMetaType metaType{int(type)};
    *value = QVariant(metaType);
    return metaType.load(m_stream, value->data()) && isOk();
}

bool SqlStreamFormWalker::readKeyAndValue(QStringView* key, QVariant* value)
{
    quint32 type = 0;
    return readKey(key) && readTypeHeader(&type) && readValue(type, value);
}

bool SqlStreamFormWalker::isOk() const
{
    return m_stream.status() == QDataStream::Ok;
}

qint64 SqlStreamFormWalker::bytesLeft() const
{
    return m_blob.size() - m_stream.device()->pos();
}
