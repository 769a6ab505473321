/*
 * Serialises variant hashes into a byte array in QDataStream's layout. Each public call first
 * checks the whole value with isPlain() and writes only afterwards, so a refusal leaves the output
 * untouched. Writing then recurses between appendPlainHash() and appendVariant() through nested
 * hashes and lists. The types accepted by the check and those written must stay the same set.
 */
#include "qt/db/downloads/sqlstreamblobfastwriter.h"

#include "data/qt/qtdatastreambytes.h"

#include <QUrl>
#include <cstring>

namespace {

bool isPlain(const QVariantHash& hash);

// Looks into nested containers to the bottom, so one foreign value deep inside refuses the whole
// hash. An invalid QVariant has no listed type and is refused too.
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

void appendPlainHash(QtDataStreamBytes& out, const QVariantHash& hash);

// As QVariant's save: the type, the null flag, the value.
void appendVariant(QtDataStreamBytes& out, const QVariant& value)
{
    out.number(quint32(value.typeId()));
    out.flag(value.isNull());
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.flag(value.toBool());
        break;
    case QMetaType::Int:
        // The cast keeps the bits of a negative number: -1 goes out as 0xFFFFFFFF.
        out.number(quint32(value.toInt()));
        break;
    case QMetaType::UInt:
        out.number(value.toUInt());
        break;
    case QMetaType::LongLong:
        out.number(quint64(value.toLongLong()));
        break;
    case QMetaType::ULongLong:
        out.number(value.toULongLong());
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The double's bit pattern is written, not its converted value: 1.0 becomes
        // 0x3FF0000000000000.
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        out.number(bits);
        break;
    }
    case QMetaType::QString:
        out.text(*static_cast<const QString*>(value.constData()));
        break;
    case QMetaType::QByteArray:
        out.bytes(*static_cast<const QByteArray*>(value.constData()));
        break;
    case QMetaType::QUrl: {
        // As the stream writes a URL: its encoded form, none for an invalid one.
        const auto* url = static_cast<const QUrl*>(value.constData());
        out.bytes(url->isValid() ? url->toEncoded() : QByteArray());
        break;
    }
    case QMetaType::QVariantHash:
        appendPlainHash(out, *static_cast<const QVariantHash*>(value.constData()));
        break;
    case QMetaType::QVariantList: {
        const auto* list = static_cast<const QVariantList*>(value.constData());
        // List items have no keys, but each carries its own type and null flag.
        out.count(list->size());
        for (const QVariant& item : *list)
            appendVariant(out, item);
        break;
    }
    // Not reached for values isPlain() accepted. A type added there without a case here would
    // leave a header with no value, and a reader would take the following bytes for it.
    default:
        break;
    }
}

void appendPlainHash(QtDataStreamBytes& out, const QVariantHash& hash)
{
    // Entries follow the hash's iteration order, so equal hashes need not give equal bytes.
    out.count(hash.size());
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        out.text(it.key());
        appendVariant(out, it.value());
    }
}

} // namespace

bool SqlStreamBlobFastWriter::appendHash(QByteArray& out, const QVariantHash& hash)
{
    if (!isPlain(hash))
        return false;
    QtDataStreamBytes bytes(out);
    appendPlainHash(bytes, hash);
    return true;
}

bool SqlStreamBlobFastWriter::appendHashList(QByteArray& out, const QList<QVariantHash>& list)
{
    // Every hash is checked before the count is written; otherwise a refusal at a later hash would
    // leave half a list in `out`.
    for (const QVariantHash& hash : list) {
        if (!isPlain(hash))
            return false;
    }
    QtDataStreamBytes bytes(out);
    bytes.count(list.size());
    for (const QVariantHash& hash : list)
        appendPlainHash(bytes, hash);
    return true;
}
