/*
 * Tests a download for a tag by binary search, which is correct only while downloadTags() returns
 * ascending ids.
 */
#include "inet/qt/download/abstractdownloadstagsmanager.h"

#include <algorithm>

AbstractDownloadsTagsManager::AbstractDownloadsTagsManager(QObject* parent) : QtAbstractTagsManager(parent)
{
}

bool AbstractDownloadsTagsManager::downloadHasTag(qint64 downloadId, int tagId) const
{
    const QList<int> tags = downloadTags(downloadId);
    return std::binary_search(tags.cbegin(), tags.cend(), tagId);
}
