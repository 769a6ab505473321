#include "qt/db/sqlstreamformwalker.h"

#include <QUrl>
#include <QtEndian>
#include <cstring>

namespace {

constexpr quint32 s_nullLength = 0xffffffffu;

} // namespace

SqlStreamFormWalker::SqlStreamFormWalker(const QByteArray& blob)
    : m_blob(blob), m_at(m_blob.constData()), m_end(m_blob.constData() + m_blob.size())
{
}

bool SqlStreamFormWalker::fail()
{
    m_ok = false;
    return false;
}

template<typename T>
bool SqlStreamFormWalker::readNumber(T* number)
{
    if (!m_ok || bytesLeft() < qint64(sizeof(T)))
        return fail();
    *number = qFromBigEndian<T>(m_at);
    m_at += sizeof(T);
    return true;
}

bool SqlStreamFormWalker::readString(QString* text)
{
    quint32 bytes = 0;
    if (!readNumber(&bytes))
        return false;
    if (bytes == s_nullLength) {
        *text = QString();
        return true;
    }
    if (bytes % 2 != 0 || qint64(bytes) > bytesLeft())
        return fail();
    const qsizetype length = bytes / 2;
    QString read(length, Qt::Uninitialized);
    qFromBigEndian<char16_t>(m_at, length, read.data());
    m_at += bytes;
    *text = std::move(read);
    return true;
}

bool SqlStreamFormWalker::readBytes(QByteArray* bytes)
{
    quint32 size = 0;
    if (!readNumber(&size))
        return false;
    if (size == s_nullLength) {
        *bytes = QByteArray();
        return true;
    }
    if (qint64(size) > bytesLeft())
        return fail();
    *bytes = QByteArray(m_at, qsizetype(size));
    m_at += size;
    return true;
}

bool SqlStreamFormWalker::readCount(quint32* count)
{
    // Each item takes four bytes at least: a larger count is damage, not a reason to reserve.
    return readNumber(count) && qint64(*count) * 4 <= bytesLeft();
}

bool SqlStreamFormWalker::peekCount(quint32* count)
{
    const char* at = m_at;
    const bool ok = readCount(count);
    m_at = at;
    return ok;
}

bool SqlStreamFormWalker::readKey(QStringView* key)
{
    // Keys are short: read into a buffer of our own, not into a new string each.
    quint32 bytes = 0;
    if (!readNumber(&bytes))
        return false;
    if (bytes == s_nullLength || bytes % 2 != 0 || bytes > sizeof(m_keyBuffer) || qint64(bytes) > bytesLeft())
        return fail();
    const qsizetype length = bytes / 2;
    qFromBigEndian<char16_t>(m_at, length, m_keyBuffer);
    m_at += bytes;
    *key = QStringView(m_keyBuffer, length);
    return true;
}

bool SqlStreamFormWalker::readTypeHeader(quint32* type)
{
    qint8 isNull = 0;
    return readNumber(type) && readNumber(&isNull);
}

template<typename Stored, typename Value>
bool SqlStreamFormWalker::readNumberValue(QVariant* value)
{
    Stored stored{};
    if (!readNumber(&stored))
        return false;
    *value = QVariant::fromValue(Value(stored));
    return true;
}

bool SqlStreamFormWalker::readPlainValue(quint32 type, QVariant* value)
{
    switch (type) {
    case QMetaType::Bool:
        return readNumberValue<qint8, bool>(value);
    case QMetaType::Int:
        return readNumberValue<qint32, int>(value);
    case QMetaType::UInt:
        return readNumberValue<quint32, uint>(value);
    case QMetaType::LongLong:
        return readNumberValue<qint64, qlonglong>(value);
    case QMetaType::ULongLong:
        return readNumberValue<quint64, qulonglong>(value);
    case QMetaType::Double: {
        // Written in double precision, as the stream version of these blobs does.
        quint64 bits = 0;
        if (!readNumber(&bits))
            return false;
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        *value = QVariant(v);
        return true;
    }
    case QMetaType::QString: {
        QString v;
        if (!readString(&v))
            return false;
        *value = QVariant(std::move(v));
        return true;
    }
    case QMetaType::QByteArray: {
        QByteArray v;
        if (!readBytes(&v))
            return false;
        *value = QVariant(std::move(v));
        return true;
    }
    case QMetaType::QUrl: {
        // A URL is stored as its encoded form in Latin-1.
        QByteArray v;
        if (!readBytes(&v))
            return false;
        // An empty one gets no data of its own: equal to a parsed empty text, and no allocation.
        QUrl url;
        if (!v.isEmpty())
            url.setUrl(QString::fromLatin1(v));
        *value = QVariant(std::move(url));
        return true;
    }
    default:
        return false;
    }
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
    return readPlainValue(type, value);
}

bool SqlStreamFormWalker::readKeyAndValue(QStringView* key, QVariant* value)
{
    quint32 type = 0;
    return readKey(key) && readTypeHeader(&type) && readValue(type, value);
}

bool SqlStreamFormWalker::readInt(qint32* value)
{
    return readNumber(value);
}

bool SqlStreamFormWalker::readUInt(quint32* value)
{
    return readNumber(value);
}

bool SqlStreamFormWalker::readLongLong(qint64* value)
{
    return readNumber(value);
}

bool SqlStreamFormWalker::readText(QString* text)
{
    return readString(text);
}

bool SqlStreamFormWalker::isOk() const
{
    return m_ok;
}

qint64 SqlStreamFormWalker::bytesLeft() const
{
    return m_end - m_at;
}
