/*
 * Converts download versions between three forms: the selector's getters by index, the struct, and
 * the QVariant containers used for transport. uiResourceVersionsOf takes a snapshot of a selector,
 * and the two list functions apply the struct's own conversions element by element, so order and
 * count are kept in both directions.
 */
#include "uiresourceversion.h"

#include "newdownloads/abstractuidownloadresourceversionselector.h"

QVariantHash UiResourceVersion::toVariantHash() const
{
    return {{QStringLiteral("fileType"), fileType}, {QStringLiteral("format"), format},
            {QStringLiteral("quality"), quality},   {QStringLiteral("size"), qlonglong(size)},
            {QStringLiteral("lng"), language},      {QStringLiteral("fps"), fps}};
}

UiResourceVersion UiResourceVersion::fromVariantHash(const QVariantHash& hash)
{
    UiResourceVersion v;
    // The keys must match those in toVariantHash exactly. A missing key raises no error: it reads
    // as 0 or as an empty text, so a misspelt one would lose its field silently.
    v.fileType = hash.value(QStringLiteral("fileType")).toInt();
    v.format = hash.value(QStringLiteral("format")).toString();
    v.quality = hash.value(QStringLiteral("quality")).toString();
    v.size = hash.value(QStringLiteral("size")).toLongLong();
    v.language = hash.value(QStringLiteral("lng")).toString();
    v.fps = hash.value(QStringLiteral("fps")).toInt();
    return v;
}

QVariantList uiResourceVersionsToVariantList(const QList<UiResourceVersion>& versions)
{
    QVariantList list;
    for (const auto& v : versions)
        list.append(v.toVariantHash());
    return list;
}

QList<UiResourceVersion> uiResourceVersionsFromVariantList(const QVariantList& list)
{
    QList<UiResourceVersion> versions;
    for (const QVariant& item : list)
        versions.append(UiResourceVersion::fromVariantHash(item.toHash()));
    return versions;
}

QList<UiResourceVersion> uiResourceVersionsOf(AbstractUiDownloadResourceVersionSelector* selector)
{
    QList<UiResourceVersion> versions;
    for (int i = 0; selector && i < selector->versionCount(); ++i) {
        // Aggregate initialization: the values must follow the order of the struct's fields. Two
        // swapped texts, such as format and quality, would still compile.
        versions.append({int(selector->fileType(i)), selector->format(i), selector->quality(i), selector->size(i),
                         selector->language(i), selector->fps(i)});
    }
    return versions;
}
