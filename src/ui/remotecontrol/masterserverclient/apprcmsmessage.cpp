/*
 * Reads typed values out of message hashes by checking the stored type first and returning an
 * empty value on a mismatch, instead of letting QVariant convert. Error reading goes through
 * errorMap, and failure builds on error to guarantee a nonzero code.
 */
#include "apprcmsmessage.h"

#include "app/qt/abstracterrorkeyvalue.h"

namespace {

QVariant valueOf(const QVariantHash& message, const char* key)
{
    return message.value(QLatin1String(key));
}

// A double or a numeric string is no integer here: "8080" sent as text makes integer() return 0.
bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QVariantHash errorMap(const QVariantHash& message)
{
    const QVariant v = valueOf(message, "error");
    if (v.typeId() == QMetaType::QVariantHash)
        return v.toHash();
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toHash();
    return {};
}

} // namespace

QString AppRcMsMessage::text(const QVariantHash& message, const char* key)
{
    const QVariant v = valueOf(message, key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QByteArray AppRcMsMessage::bytes(const QVariantHash& message, const char* key)
{
    const QVariant v = valueOf(message, key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

bool AppRcMsMessage::flag(const QVariantHash& message, const char* key)
{
    const QVariant v = valueOf(message, key);
    // Without the type test QVariant would turn the number 1 or the text "true" into true.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

qint64 AppRcMsMessage::integer(const QVariantHash& message, const char* key)
{
    const QVariant v = valueOf(message, key);
    return isInteger(v) ? v.toLongLong() : 0;
}

quint16 AppRcMsMessage::port(const QVariantHash& message, const char* key)
{
    // Takes the value modulo 65536: 70000 becomes 4464, -1 becomes 65535 and 65536 becomes 0.
    return quint16(quint64(integer(message, key)) & 0xFFFF);
}

bool AppRcMsMessage::hasError(const QVariantHash& message)
{
    return message.contains(QStringLiteral("error"));
}

AbstractError AppRcMsMessage::failure(const QVariantHash& message)
{
    AbstractError err = error(message);
    if (err.code == 0)
        err = AbstractError(1, "GenericError", "apprcmsmessage,1");
    return err;
}

AbstractError AppRcMsMessage::error(const QVariantHash& message)
{
    return errorFromVariantHash(errorMap(message));
}
