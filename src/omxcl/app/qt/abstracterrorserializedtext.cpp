#include "app/qt/abstracterrorserializedtext.h"

#include "app/qt/abstracterrorkeyvalue.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariantHash>

namespace {
const QLatin1String kSerializedErrorPrefix("AbstractError:base64:");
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
    QDataStream in(*decoded);
    in.setVersion(kSerializedErrorStreamVersion);
    QVariantHash hash;
    in >> hash;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // Foreign value types would turn into silent zeros or empty texts.
    static const char* const keys[] = {"code", "category", "source", "description"};
    for (const char* key : keys) {
        const auto it = hash.constFind(QLatin1String(key));
        if (it == hash.cend())
            continue;
        const int wanted = key == keys[0] ? QMetaType::Int : QMetaType::QString;
        if (it->metaType().id() != wanted)
            return false;
    }
    if (error)
        *error = errorFromVariantHash(hash);
    return true;
}
