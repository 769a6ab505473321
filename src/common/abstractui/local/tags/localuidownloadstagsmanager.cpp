/*
 * Keeps an object for each engine tag in m_cache and passes changes both ways. Requests such as
 * addTag go straight to the engine and leave the cache alone; the engine's signals then add,
 * refresh or remove objects and are announced further. Handlers update the cache before they emit,
 * so a slot that calls tag() sees the new state. Replaced and removed objects go through
 * deleteLater, so pointers to them hold until control returns to the event loop.
 */
#include "tags/localuidownloadstagsmanager.h"

#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/services/downloadscompositetagsmanager.h"
#include "tags/localuidownloadstagmanager.h"

#include <algorithm>

LocalUiDownloadsTagsManager::LocalUiDownloadsTagsManager(const QSharedPointer<DmCoreModule>& engine, QObject* parent)
    : LocalUiDownloadsTagsManager(engine->m_downloadsModule->m_tagsManager,
                                  engine->m_downloadsModule->m_tagsDetailsKeeper, parent)
{
}

LocalUiDownloadsTagsManager::LocalUiDownloadsTagsManager(QSharedPointer<AbstractDownloadsTagsManager> tags,
                                                         QSharedPointer<DownloadsTagsDetailsKeeper> details,
                                                         QObject* parent)
    : AbstractUiDownloadsTagsManager(parent), m_tags(std::move(tags)), m_details(std::move(details))
{
    auto* tagsManager = m_tags.data();
    connect(tagsManager, &QtAbstractTagsManager::tagAdded, this, &LocalUiDownloadsTagsManager::onTagAdded);
    connect(tagsManager, &QtAbstractTagsManager::tagChanged, this, &LocalUiDownloadsTagsManager::onTagChanged);
    connect(tagsManager, &QtAbstractTagsManager::tagRemoved, this, &LocalUiDownloadsTagsManager::onTagRemoved);
    connect(tagsManager, &AbstractDownloadsTagsManager::reseted, this, &LocalUiDownloadsTagsManager::onReseted);
    connect(tagsManager, &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged, this,
            &LocalUiDownloadsTagsManager::onDownloadsIdsWithTagChanged);
    connect(tagsManager, &AbstractDownloadsTagsManager::downloadsTagsChanged, this,
            &LocalUiDownloadsTagsManager::onDownloadsTagsChanged);
    auto* detailsKeeper = m_details.data();
    connect(detailsKeeper, &DownloadsTagsDetailsKeeper::wasReset, this, &LocalUiDownloadsTagsManager::onTagsDetailsWasReset);
    connect(detailsKeeper, &DownloadsTagsDetailsKeeper::changed, this, &LocalUiDownloadsTagsManager::onTagsDetailsChanged);
    connect(detailsKeeper, &DownloadsTagsDetailsKeeper::removed, this, &LocalUiDownloadsTagsManager::onTagsDetailsRemoved);
    // Loads the tags that exist already; the signals connected above keep them current from here
    // on.
    onReseted();
}

LocalUiDownloadsTagsManager::~LocalUiDownloadsTagsManager() = default;

QList<int> LocalUiDownloadsTagsManager::allTagsIds() const
{
    // Asked of the engine, while tag() looks in the cache.
    return m_tags->tags().keys();
}

AbstractUiDownloadsTagManager* LocalUiDownloadsTagsManager::tag(int id) const
{
    // Null for an id that has no tag object.
    return m_cache.value(id);
}

void LocalUiDownloadsTagsManager::acquireNextTagId()
{
    // The id is delivered through the signal, as the slot returns nothing.
    emit nextTagId(m_tags->acquireNextTagId());
}

void LocalUiDownloadsTagsManager::addTag(int tagId, QString name, QColor color)
{
    m_tags->addTag(tagId, QtTagInfo{std::move(name), color.name()});
}

void LocalUiDownloadsTagsManager::removeTag(int tagId)
{
    m_tags->removeTag(tagId);
}

QList<int> LocalUiDownloadsTagsManager::downloadTags(qlonglong downloadId) const
{
    return m_tags->downloadTags(downloadId);
}

void LocalUiDownloadsTagsManager::changeDownloadsTag(QList<double> downloadsIds, int tagId, bool setTag)
{
    QList<qint64> ids;
    ids.reserve(downloadsIds.size());
    for (double id : downloadsIds)
        ids.append(qint64(id));
    m_tags->changeDownloadsTag(ids, tagId, setTag);
}

LocalUiDownloadsTagManager* LocalUiDownloadsTagsManager::createTag(int id)
{
    // The new object reads its data from the engine as it is built, so no update call has to
    // follow.
    auto* tag = new LocalUiDownloadsTagManager(id, m_tags, m_details, this);
    m_cache.insert(id, tag);
    return tag;
}

void LocalUiDownloadsTagsManager::onTagAdded(int id)
{
    // An id added again gets a fresh object in place of the old one.
    if (auto* old = m_cache.take(id))
        old->deleteLater();
    createTag(id);
    emit tagAdded(id);
}

void LocalUiDownloadsTagsManager::onTagChanged(int id)
{
    if (auto* tag = m_cache.value(id))
        tag->updateInfo();
    // Sent even when the tag has no object or nothing in it differed.
    emit tagChanged(id);
}

void LocalUiDownloadsTagsManager::onTagRemoved(int id)
{
    // Taken out first, so tag(id) is null while slots handle tagRemoved. An id that is not cached
    // is passed over in silence.
    auto* tag = m_cache.take(id);
    if (!tag)
        return;
    emit tagRemoved(id);
    tag->deleteLater();
}

void LocalUiDownloadsTagsManager::onDownloadsIdsWithTagChanged(int tagId)
{
    if (auto* tag = m_cache.value(tagId))
        tag->updateDownloadsIds();
}

void LocalUiDownloadsTagsManager::onDownloadsTagsChanged(QList<qint64> downloadsIds)
{
    QList<double> ids;
    ids.reserve(downloadsIds.size());
    for (qint64 id : downloadsIds)
        ids.append(double(id));
    // Sorted, so listeners get {3, 5, 7} whether the engine sent {7, 3, 5} or another order.
    std::sort(ids.begin(), ids.end());
    emit downloadsTagsChanged(ids);
}

void LocalUiDownloadsTagsManager::onReseted()
{
    // The old objects are set aside so the cache starts empty and ids that are gone do not linger.
    // They are let go after wasReset has sent listeners to the new ones.
    const auto old = std::exchange(m_cache, {});
    for (int id : m_tags->tags().keys())
        createTag(id);
    emit wasReset();
    for (auto* tag : old)
        tag->deleteLater();
}

void LocalUiDownloadsTagsManager::onTagsDetailsWasReset()
{
    // Details of any tag may have changed, so all objects are rebuilt; pointers from tag() must be
    // fetched again after wasReset.
    onReseted();
}

void LocalUiDownloadsTagsManager::onTagsDetailsChanged(int id)
{
    if (auto* tag = m_cache.value(id))
        tag->updateDetails();
    emit tagChanged(id);
}

void LocalUiDownloadsTagsManager::onTagsDetailsRemoved(int id)
{
    // Once onTagRemoved has dropped the tag, the removal of its details is silent. A tag still
    // cached takes what the keeper gives now and is announced if that differs.
    auto* tag = m_cache.value(id);
    if (tag && tag->updateDetails())
        emit tagChanged(id);
}
