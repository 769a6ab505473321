/*
 * Packs addresses and source lists into hash-valued variants for child downloads, leaving out what
 * is missing, so an invalid result means there is nothing to hand over.
 */
#include "mediachildinitdata.h"

#include <QVariantHash>
#include <QVariantList>

QVariant hlsStreamInitData(const QUrl& masterPlaylistUrl, const QUrl& mediaPlaylistUrl)
{
    QVariantHash data;
    if (masterPlaylistUrl.isValid())
        data.insert(QStringLiteral("masterPlaylistUrl"), masterPlaylistUrl);
    if (mediaPlaylistUrl.isValid())
        data.insert(QStringLiteral("mediaPlaylistUrl"), mediaPlaylistUrl);
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QVariant fragmentsInitData(const QList<AbstractDownloadSourceInfo>& sources, bool merge)
{
    if (sources.isEmpty())
        return QVariant();
    QVariantList list;
    list.reserve(sources.size());
    for (const AbstractDownloadSourceInfo& s : sources)
        list.append(s.toVariantHash());
    // The merge flag travels only with a non-empty list, since an empty one has already returned.
    QVariantHash data;
    data.insert(QStringLiteral("fragmentsSourceList"), list);
    data.insert(QStringLiteral("fragmentsMerge"), merge);
    return data;
}
