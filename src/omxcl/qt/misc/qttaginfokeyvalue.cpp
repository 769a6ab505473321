/*
 * Converts a tag to a hash with string keys and back; a missing key is read as an empty string.
 */
#include "qt/misc/qttaginfokeyvalue.h"

QVariantHash toVariantHash(const QtTagInfo& tag)
{
    return {{QStringLiteral("name"), tag.name}, {QStringLiteral("color"), tag.color}};
}

QtTagInfo tagInfoFromVariantHash(const QVariantHash& hash)
{
    QtTagInfo tag;
    tag.name = hash.value(QStringLiteral("name")).toString();
    tag.color = hash.value(QStringLiteral("color")).toString();
    return tag;
}
