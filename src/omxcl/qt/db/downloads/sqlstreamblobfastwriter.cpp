#include "qt/db/downloads/sqlstreamblobfastwriter.h"

#include <QUrl>
#include <QtEndian>
#include <cstring>

namespace {

void appendU32(QByteArray& out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendBytes(QByteArray& out, const QByteArray& bytes)
{
    if (bytes.isNull()) {
        appendU32(out, 0xffffffffu);
        return;
    }
    appendU32(out, quint32(bytes.size()));
    out.append(bytes);
}

void appendU64(QByteArray& out, quint64 value)
{
    const quint64 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendString(QByteArray& out, const QString& text)
{
    if (text.isNull()) {
        appendU32(out, 0xffffffffu);
        return;
    }
    appendU32(out, quint32(text.size() * 2));
    const qsizetype at = out.size();
    out.resize(at + text.size() * 2);
    qToBigEndian<char16_t>(text.utf16(), text.size(), out.data() + at);
}

bool isPlain(const QVariantHash& hash);

bool isPlain(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantHash:
        return isPlain(*static_cast<const QVariantHash*>(value.constData()));
    case QMetaType::QVariantList:
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            if (!isPlain(item))
                return false;
        }
        return true;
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

bool isPlain(const QVariantHash& hash)
{
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        if (!isPlain(it.value()))
            return false;
    }
    return true;
}

void appendPlainHash(QByteArray& out, const QVariantHash& hash);

// As QVariant's save: the type, the null flag, the value.
void appendVariant(QByteArray& out, const QVariant& value)
{
    appendU32(out, quint32(value.typeId()));
    out.append(char(value.isNull() ? 1 : 0));
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? 1 : 0));
        break;
    case QMetaType::Int:
        appendU32(out, quint32(value.toInt()));
        break;
    case QMetaType::UInt:
        appendU32(out, value.toUInt());
        break;
    case QMetaType::LongLong:
        appendU64(out, quint64(value.toLongLong()));
        break;
    case QMetaType::ULongLong:
        appendU64(out, value.toULongLong());
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        appendU64(out, bits);
        break;
    }
    case QMetaType::QString:
        appendString(out, *static_cast<const QString*>(value.constData()));
        break;
    case QMetaType::QByteArray:
        appendBytes(out, *static_cast<const QByteArray*>(value.constData()));
        break;
    case QMetaType::QUrl: {
        // As the stream writes a URL: its encoded form, none for an invalid one.
        const auto* url = static_cast<const QUrl*>(value.constData());
        appendBytes(out, url->isValid() ? url->toEncoded() : QByteArray());
        break;
    }
    case QMetaType::QVariantHash:
        appendPlainHash(out, *static_cast<const QVariantHash*>(value.constData()));
        break;
    case QMetaType::QVariantList: {
        const auto* list = static_cast<const QVariantList*>(value.constData());
        appendU32(out, quint32(list->size()));
        for (const QVariant& item : *list)
            appendVariant(out, item);
        break;
    }
    default:
        break;
    }
}

void appendPlainHash(QByteArray& out, const QVariantHash& hash)
{
    appendU32(out, quint32(hash.size()));
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        appendString(out, it.key());
        appendVariant(out, it.value());
    }
}

} // namespace

bool SqlStreamBlobFastWriter::appendHash(QByteArray& out, const QVariantHash& hash)
{
    if (!isPlain(hash))
        return false;
    appendPlainHash(out, hash);
    return true;
}

bool SqlStreamBlobFastWriter::appendHashList(QByteArray& out, const QList<QVariantHash>& list)
{
    for (const QVariantHash& hash : list) {
        if (!isPlain(hash))
            return false;
    }
    appendU32(out, quint32(list.size()));
    for (const QVariantHash& hash : list)
        appendPlainHash(out, hash);
    return true;
}
