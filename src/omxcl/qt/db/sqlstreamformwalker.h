#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QStringView>
#include <QVariant>
#include <QtEndian>

class QUrl;

// Walks a stream blob of key/value forms (the format SqlStreamBlob writes) one
// item at a time, so a reader can fill a record without building the hashes in
// between. Every step gives false on damage, on a count beyond the blob, or on
// a value type it does not know; the caller then takes the general path.
// It decodes the blob's bytes in place: a data stream over a buffer device
// cost more than the values it read.
class SqlStreamFormWalker
{
public:
    explicit SqlStreamFormWalker(const QByteArray& blob);

    bool readCount(quint32* count)
    {
        // Each item takes four bytes at least: a larger count is damage, not a reason to reserve.
        return readNumber(count) && qint64(*count) * 4 <= bytesLeft();
    }
    // The count readCount would give, without moving past it.
    bool peekCount(quint32* count);
    // Valid until the next key is read.
    bool readKey(QStringView* key);
    bool readTypeHeader(quint32* type)
    {
        qint8 isNull = 0;
        return readNumber(type) && readNumber(&isNull);
    }
    // Numbers, texts, byte arrays, URLs and lists of them.
    bool readValue(quint32 type, QVariant* value);
    bool readKeyAndValue(QStringView* key, QVariant* value);
    // The value alone of an item whose header gave Int, UInt, LongLong or
    // QString, without a QVariant.
    bool readInt(qint32* value) { return readNumber(value); }
    bool readUInt(quint32* value) { return readNumber(value); }
    bool readLongLong(qint64* value) { return readNumber(value); }
    bool readText(QString* text);
    // The value alone of an item whose header gave QUrl; an empty one is a
    // URL with no data of its own.
    bool readUrl(QUrl* url);
    bool isOk() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

    static constexpr quint32 HashType = QMetaType::QVariantHash;
    static constexpr quint32 ListType = QMetaType::QVariantList;

private:
    static constexpr quint32 s_nullLength = 0xffffffffu;

    // Inline, as the steps above: a row's forms take dozens of these, and a
    // call each cost more than the read.
    qint64 bytesLeft() const { return m_end - m_at; }
    bool fail()
    {
        m_ok = false;
        return false;
    }
    template<typename T>
    bool readNumber(T* number)
    {
        if (!m_ok || bytesLeft() < qint64(sizeof(T)))
            return fail();
        *number = qFromBigEndian<T>(m_at);
        m_at += sizeof(T);
        return true;
    }
    template<typename Stored, typename Value>
    bool readNumberValue(QVariant* value);
    bool readString(QString* text);
    bool readBytes(QByteArray* bytes);
    bool readPlainValue(quint32 type, QVariant* value);

    const QByteArray m_blob;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    bool m_ok = true;
    char16_t m_keyBuffer[64] = {};
};

inline bool SqlStreamFormWalker::readKey(QStringView* key)
{
    // Keys are short: read into a buffer of our own, not into a new string
    // each, and swapped here, where the general swap's call cost more than a key.
    quint32 bytes = 0;
    if (!readNumber(&bytes))
        return false;
    if (bytes == s_nullLength || bytes % 2 != 0 || bytes > sizeof(m_keyBuffer) || qint64(bytes) > bytesLeft())
        return fail();
    const qsizetype length = bytes / 2;
    const auto* at = reinterpret_cast<const uchar*>(m_at);
    for (qsizetype i = 0; i < length; ++i)
        m_keyBuffer[i] = char16_t((at[2 * i] << 8) | at[2 * i + 1]);
    m_at += bytes;
    *key = QStringView(m_keyBuffer, length);
    return true;
}
