/*
 * Turns an error into a single prefixed Base64 text and back. The writer streams a variant map of
 * four entries; the reader walks the same bytes by hand and passes the collected map to
 * errorFromVariantHash. Both directions share the prefix and the stream version, and the reader
 * takes only an int for the code and strings for the rest, so a field of another type needs a
 * change on both sides.
 */
#include "app/qt/abstracterrorserializedtext.h"

#include "app/qt/abstracterrorkeyvalue.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariantHash>

namespace {
const QLatin1String kSerializedErrorPrefix("AbstractError:base64:");
// The byte layout of QDataStream depends on its version, so writer and reader must both set this
// one.
constexpr int kSerializedErrorStreamVersion = 18;
}

QString serializedErrorText(const AbstractError& error)
{
    if (!error.isError())
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kSerializedErrorStreamVersion);
    QVariantHash hash;
    hash.insert("code", error.code);
    hash.insert("category", QString::fromStdString(error.category));
    hash.insert("source", QString::fromStdString(error.source));
    hash.insert("description", QString::fromStdString(error.description));
    out << hash;
    return kSerializedErrorPrefix + QString::fromLatin1(bytes.toBase64());
}

bool isSerializedErrorText(const QString& text)
{
    return text.startsWith(kSerializedErrorPrefix, Qt::CaseSensitive);
}

bool errorFromSerializedText(const QString& text, AbstractError* error)
{
    if (!isSerializedErrorText(text))
        return false;
    const QByteArray encoded = text.mid(kSerializedErrorPrefix.size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray& bytes = *decoded;
    // Read by hand: a generic QVariant read would build any registered type
    // the text names, enums with values they never take included.
    QDataStream in(bytes);
    in.setVersion(kSerializedErrorStreamVersion);
    // Peeks at the length, then seeks back so that the QString operator reads it again. The length
    // counts UTF-16 bytes and must be even: "code" is 8 followed by 8 bytes. The null-string mark
    // 0xffffffff is refused.
    const auto readText = [&](QString* out) {
        // The length is checked against what is left before anything is allocated.
        const qint64 start = in.device()->pos();
        quint32 length = 0;
        in >> length;
        if (in.status() != QDataStream::Ok || length == 0xffffffffu || length % 2 ||
            length > quint64(bytes.size() - in.device()->pos()) || !in.device()->seek(start))
            return false;
        in >> *out;
        return in.status() == QDataStream::Ok;
    };
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > 64)
        return false;
    QVariantHash hash;
    // An entry is a key, a 32-bit type id, a null flag and the value. QHash streams in no fixed
    // order, so entries are told apart by key; a repeated key keeps its last value.
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        quint32 type = 0;
        quint8 isNull = 0;
        if (!readText(&key))
            return false;
        in >> type >> isNull;
        if (key == QLatin1String("code")) {
            qint32 value = 0;
            in >> value;
            if (type != QMetaType::Int)
                return false;
            hash.insert(key, value);
        } else {
            QString value;
            if (type != QMetaType::QString || !readText(&value))
                return false;
            hash.insert(key, value);
        }
        if (in.status() != QDataStream::Ok)
            return false;
    }
    // Bytes left after the counted entries make the whole text invalid.
    if (!in.atEnd())
        return false;
    // A null pointer turns the call into a mere check of the text.
    if (error)
        *error = errorFromVariantHash(hash);
    return true;
}
