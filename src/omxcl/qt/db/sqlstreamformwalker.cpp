/*
 * Decodes big-endian blob bytes with one cursor that moves forward over a shared copy of the blob.
 * A caller reads a count, then for each item a key, a type header and the value of that type.
 * Running out of bytes or a bad length clears m_ok, after which each later read fails too; an
 * unknown type or an excessive count only gives false.
 */
#include "qt/db/sqlstreamformwalker.h"

#include <QUrl>
#include <QtEndian>
#include <cstring>

SqlStreamFormWalker::SqlStreamFormWalker(const QByteArray& blob)
    : m_blob(blob), m_at(m_blob.constData()), m_end(m_blob.constData() + m_blob.size())
{
}

bool SqlStreamFormWalker::readString(QString* text)
{
    quint32 bytes = 0;
    if (!readNumber(&bytes))
        return false;
    // The null length has to be caught before the parity check: 0xffffffff is odd and would count
    // as damage.
    if (bytes == s_nullLength) {
        *text = QString();
        return true;
    }
    // The length is in bytes, two to a UTF-16 unit: 6 gives three units, 5 is damage. The check
    // against the rest of the blob has to come before the allocation.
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

bool SqlStreamFormWalker::peekCount(quint32* count)
{
    // Only the cursor is put back: a count cut short by the blob's end still leaves the walker
    // failed.
    const char* at = m_at;
    const bool ok = readCount(count);
    m_at = at;
    return ok;
}

// Stored fixes how many bytes are read, Value the type the variant gets: a bool takes one byte,
// and a nonzero one is true.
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
        QUrl url;
        if (!readUrl(&url))
            return false;
        *value = QVariant(std::move(url));
        return true;
    }
    // Hashes and other types end here with m_ok still set, their bytes unread.
    default:
        return false;
    }
}

bool SqlStreamFormWalker::readUrl(QUrl* url)
{
    // A URL is stored as its encoded form in Latin-1.
    QByteArray v;
    if (!readBytes(&v))
        return false;
    // An empty one gets no data of its own: equal to a parsed empty text, and no allocation.
    QUrl read;
    if (!v.isEmpty())
        read.setUrl(QString::fromLatin1(v));
    *url = read.isEmpty() ? QUrl() : std::move(read);
    return true;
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
            // Each item carries its own type header, so a list may mix types and hold further
            // lists.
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
    // Evaluated in stream order, stopping at the first failure. The key view stays valid, since
    // reading a value leaves the key buffer alone.
    return readKey(key) && readTypeHeader(&type) && readValue(type, value);
}

bool SqlStreamFormWalker::readText(QString* text)
{
    return readString(text);
}

