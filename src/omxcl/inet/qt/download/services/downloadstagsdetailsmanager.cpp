/*
 * Ties the life of a tag's details to the tag: the constructor subscribes to the tags manager's
 * tagRemoved, and the slot passes the same id on to the details keeper, with no state of its own
 * in between.
 */
#include "downloadstagsdetailsmanager.h"

#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/misc/qtabstracttagsmanager.h"

DownloadsTagsDetailsManager::DownloadsTagsDetailsManager(QSharedPointer<DownloadsTagsDetailsKeeper> keeper,
                                                         QSharedPointer<QtAbstractTagsManager> tagsManager,
                                                         QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper)), m_tagsManager(std::move(tagsManager))
{
    connect(m_tagsManager.data(), &QtAbstractTagsManager::tagRemoved, this,
            &DownloadsTagsDetailsManager::onTagRemoved);
}

DownloadsTagsDetailsManager::~DownloadsTagsDetailsManager() = default;

void DownloadsTagsDetailsManager::onTagRemoved(int id)
{
    m_keeper->removeDetails(id);
}
