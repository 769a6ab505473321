/*
 * Reads one download's tags from the shared manager on demand and narrows the manager's batch
 * signal down to that download.
 */
#include "tags/abstractuidownloadtagshelper.h"

#include "tags/abstractuidownloadstagsmanager.h"

#include <algorithm>
#include <utility>

AbstractUiDownloadTagsHelper::AbstractUiDownloadTagsHelper(
    qint64 downloadId, QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager, QObject* parent)
    : QObject(parent), m_downloadId(downloadId), m_tagsManager(std::move(tagsManager))
{
    connect(m_tagsManager.data(), &AbstractUiDownloadsTagsManager::downloadsTagsChanged, this,
            &AbstractUiDownloadTagsHelper::onDownloadsTagsChanged);
}

AbstractUiDownloadTagsHelper::~AbstractUiDownloadTagsHelper() = default;

QList<int> AbstractUiDownloadTagsHelper::tags() const
{
    return m_tagsManager->downloadTags(m_downloadId);
}

void AbstractUiDownloadTagsHelper::onDownloadsTagsChanged(QList<double> downloadsIds)
{
    // Bisection relies on the ids arriving in ascending order. For {3, 8, 12}, download 8 emits
    // the signal and download 5 stays silent; in an unsorted list the id could be missed.
    if (std::binary_search(downloadsIds.cbegin(), downloadsIds.cend(), double(m_downloadId)))
        emit tagsChanged();
}
