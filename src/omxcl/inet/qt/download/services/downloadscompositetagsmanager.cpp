/*
 * Presents several tags managers as one. Calls about a single tag are passed to the member that
 * owner() finds, new tags go to m_newTagsMember, and the members' signals are passed on as this
 * object's own. Tags per download are answered from m_cache, which m_mutex guards together with
 * m_stale: a reset only marks it stale, a query rebuilds it, and a change signal refreshes just
 * the downloads it names. Methods ending in NoLock expect the caller to hold m_mutex.
 */
#include "downloadscompositetagsmanager.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

DownloadsCompositeTagsManager::DownloadsCompositeTagsManager(const QList<Member>& members, Member newTagsMember,
                                                             QObject* parent)
    : AbstractDownloadsTagsManager(parent), m_members(members), m_newTagsMember(std::move(newTagsMember))
{
    for (const Member& m : std::as_const(m_members)) {
        connect(m.data(), &QtAbstractTagsManager::tagAdded, this, &QtAbstractTagsManager::tagAdded);
        connect(m.data(), &QtAbstractTagsManager::tagChanged, this, &QtAbstractTagsManager::tagChanged);
        connect(m.data(), &QtAbstractTagsManager::tagRemoved, this, &QtAbstractTagsManager::tagRemoved);
        connect(m.data(), &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged, this,
                &AbstractDownloadsTagsManager::downloadsIdsWithTagChanged);
        // These two signals go through slots instead of being forwarded directly, because the
        // cache must be brought up to date before listeners hear of the change and query it.
        connect(m.data(), &AbstractDownloadsTagsManager::reseted, this,
                &DownloadsCompositeTagsManager::onManagerReseted);
        connect(m.data(), &AbstractDownloadsTagsManager::downloadsTagsChanged, this,
                &DownloadsCompositeTagsManager::onManagerDownloadsTagsChanged);
    }
    onManagerReseted();
}

DownloadsCompositeTagsManager::~DownloadsCompositeTagsManager() = default;

DownloadsCompositeTagsManager::Member DownloadsCompositeTagsManager::owner(int tagId) const
{
    // Members are asked in list order, so the order given to the constructor decides who answers
    // for an id that two members have. Null when no member has the tag; the callers then return an
    // empty value or do nothing.
    for (const Member& m : m_members) {
        if (m->hasTag(tagId))
            return m;
    }
    return {};
}

QHash<int, QtTagInfo> DownloadsCompositeTagsManager::tags() const
{
    QHash<int, QtTagInfo> all;
    for (const Member& m : m_members)
        all.insert(m->tags());
    return all;
}

bool DownloadsCompositeTagsManager::hasTag(int id) const
{
    return !owner(id).isNull();
}

QtTagInfo DownloadsCompositeTagsManager::tag(int id) const
{
    const Member m = owner(id);
    return m ? m->tag(id) : QtTagInfo();
}

bool DownloadsCompositeTagsManager::isTagReadOnly(int id) const
{
    const Member m = owner(id);
    return m ? m->isTagReadOnly(id) : false;
}

int DownloadsCompositeTagsManager::acquireNextTagId()
{
    // The id must come from the member that will store the tag, as addTag uses the same one. That
    // member also has to be in m_members, or the new tag would not be found by owner() and its
    // signals would not be forwarded.
    return m_newTagsMember->acquireNextTagId();
}

void DownloadsCompositeTagsManager::addTag(int id, const QtTagInfo& info)
{
    m_newTagsMember->addTag(id, info);
}

void DownloadsCompositeTagsManager::changeTag(int id, const QtTagInfo& info)
{
    if (const Member m = owner(id))
        m->changeTag(id, info);
}

void DownloadsCompositeTagsManager::removeTag(int id)
{
    if (const Member m = owner(id))
        m->removeTag(id);
}

void DownloadsCompositeTagsManager::changeDownloadsTag(const QList<qint64>& downloadsIds, int tagId, bool setTag)
{
    if (const Member m = owner(tagId))
        m->changeDownloadsTag(downloadsIds, tagId, setTag);
}

QSet<qint64> DownloadsCompositeTagsManager::downloadsIdsWithTag(int tagId) const
{
    const Member m = owner(tagId);
    return m ? m->downloadsIdsWithTag(tagId) : QSet<qint64>();
}

QHash<qint64, QList<int>> DownloadsCompositeTagsManager::downloadsTags() const
{
    QMutexLocker lock(&m_mutex);
    rebuildIfStaleNoLock();
    return m_cache;
}

QList<int> DownloadsCompositeTagsManager::downloadTags(qint64 downloadId) const
{
    QMutexLocker lock(&m_mutex);
    rebuildIfStaleNoLock();
    return m_cache.value(downloadId);
}

void DownloadsCompositeTagsManager::recomputeNoLock(qint64 downloadId) const
{
    QList<int> joined;
    // Members are called with m_mutex held, so a member must not emit its signals while holding
    // its own lock: the slots here take m_mutex, and the two locks would be taken in opposite
    // orders.
    for (const Member& m : std::as_const(m_members))
        joined += m->downloadTags(downloadId);
    if (joined.isEmpty()) {
        // A download without tags has no entry at all, so downloadsTags() lists tagged downloads
        // only.
        m_cache.remove(downloadId);
        return;
    }
    // Members giving {7, 3} and {5} are cached as {3, 5, 7}; an id reported by two members would
    // appear twice.
    std::sort(joined.begin(), joined.end());
    m_cache.insert(downloadId, joined);
}

void DownloadsCompositeTagsManager::rebuildIfStaleNoLock() const
{
    // Clears the mark and tests its old value in one step, so the rebuild runs once per reset.
    if (!std::exchange(m_stale, false))
        return;
    // Collected as a set first, so that a download tagged in several members is recomputed once.
    QSet<qint64> ids;
    for (const Member& m : std::as_const(m_members)) {
        const auto all = m->downloadsTags();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            ids.insert(it.key());
    }
    m_cache.clear();
    for (qint64 id : std::as_const(ids))
        recomputeNoLock(id);
}

void DownloadsCompositeTagsManager::onManagerReseted()
{
    {
        // The lock ends before the signal: QMutex is not recursive, and a directly connected
        // listener that queries the tags would otherwise deadlock.
        QMutexLocker lock(&m_mutex);
        m_stale = true;
        m_cache.clear();
    }
    emit reseted();
}

void DownloadsCompositeTagsManager::onManagerDownloadsTagsChanged(QList<qint64> downloadsIds)
{
    {
        QMutexLocker lock(&m_mutex);
        // A stale cache is left alone, because the coming rebuild reads these downloads anyway;
        // the signal is still passed on.
        if (!m_stale) {
            for (qint64 id : std::as_const(downloadsIds))
                recomputeNoLock(id);
        }
    }
    emit downloadsTagsChanged(downloadsIds);
}
