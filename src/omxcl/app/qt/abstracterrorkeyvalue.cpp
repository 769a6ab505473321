/*
 * Turns an error into a hash and back under the same four keys, so a real error survives the round
 * trip.
 */
#include "abstracterrorkeyvalue.h"

#include <QString>

QVariantHash toVariantHash(const AbstractError& error)
{
    // With code 0 the category and texts are dropped too, so they do not come back.
    if (error.code == 0)
        return {};
    return {
        {QStringLiteral("code"), error.code},
        {QStringLiteral("category"), QString::fromStdString(error.category)},
        {QStringLiteral("source"), QString::fromStdString(error.source)},
        {QStringLiteral("description"), QString::fromStdString(error.description)},
    };
}

AbstractError errorFromVariantHash(const QVariantHash& hash)
{
    AbstractError error;
    if (hash.isEmpty())
        return error;
    // A filled hash without a usable code reads as code 0 but still keeps its texts.
    error.code = hash.value(QStringLiteral("code")).toInt();
    error.category = hash.value(QStringLiteral("category")).toString().toStdString();
    error.source = hash.value(QStringLiteral("source")).toString().toStdString();
    error.description = hash.value(QStringLiteral("description")).toString().toStdString();
    return error;
}
