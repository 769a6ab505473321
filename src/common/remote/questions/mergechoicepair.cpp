/*
 * Converts a merge question's two ids to and from message keys, checking each conversion: a
 * missing key or text such as "ten" gives none, while "10" reads as 10.
 */
#include "mergechoicepair.h"

std::optional<MergeChoicePair> MergeChoicePair::read(const QVariantHash& hash)
{
    bool ok = false;
    MergeChoicePair pair;
    pair.newDownloadId = hash.value(QStringLiteral("newDownloadId")).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    pair.existingDownloadId = hash.value(QStringLiteral("existingDownloadId")).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return pair;
}

void MergeChoicePair::writeTo(QVariantHash& hash) const
{
    hash.insert(QStringLiteral("newDownloadId"), newDownloadId);
    hash.insert(QStringLiteral("existingDownloadId"), existingDownloadId);
}
