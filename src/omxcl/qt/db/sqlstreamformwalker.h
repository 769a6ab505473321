#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QStringView>
#include <QVariant>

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

    bool readCount(quint32* count);
    // The count readCount would give, without moving past it.
    bool peekCount(quint32* count);
    // Valid until the next key is read.
    bool readKey(QStringView* key);
    bool readTypeHeader(quint32* type);
    // Numbers, texts, byte arrays, URLs and lists of them.
    bool readValue(quint32 type, QVariant* value);
    bool readKeyAndValue(QStringView* key, QVariant* value);
    // The value alone of an item whose header gave Int, UInt, LongLong or
    // QString, without a QVariant.
    bool readInt(qint32* value);
    bool readUInt(quint32* value);
    bool readLongLong(qint64* value);
    bool readText(QString* text);
    bool isOk() const;
    bool atEnd() const { return m_at == m_end; }

    static constexpr quint32 HashType = QMetaType::QVariantHash;
    static constexpr quint32 ListType = QMetaType::QVariantList;

private:
    qint64 bytesLeft() const;
    bool fail();
    template<typename T>
    bool readNumber(T* number);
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
