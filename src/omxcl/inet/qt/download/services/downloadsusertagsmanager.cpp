/*
 * Holds which tags each download has in two maps that mirror each other, one from download to its
 * ascending tag ids and one from tag to its downloads, and keeps the database rows in step.
 * Questions about the tags themselves go to the definitions object, whose signals are re-emitted
 * as this object's own. Changes update both maps and hand over the rows under m_mutex, then emit
 * once it is released, so that a listener may call back in without a deadlock.
 */
#include "downloadsusertagsmanager.h"

#include "data/qt/qtunsharedcopy.h"

#include <QMutexLocker>
#include <algorithm>

namespace {

// Both keep the list ascending; false when nothing changed.
bool insertSortedTagId(QList<int>& list, int tagId)
{
    // lower_bound stops at the first id not below tagId, which is where a duplicate would sit and
    // also where a new id belongs: adding 5 to 2, 7 stops at 7 and gives 2, 5, 7.
    const auto it = std::lower_bound(list.begin(), list.end(), tagId);
    if (it != list.end() && *it == tagId)
        return false;
    list.insert(it, tagId);
    return true;
}

bool removeSortedTagId(QList<int>& list, int tagId)
{
    // The binary search relies on the ascending order; in an unsorted list it could miss an id
    // that is there.
    const auto it = std::lower_bound(list.begin(), list.end(), tagId);
    if (it == list.end() || *it != tagId)
        return false;
    list.erase(it);
    return true;
}

} // namespace

DownloadsUserTagsManager::DownloadsUserTagsManager(QSharedPointer<QtAbstractTagsManager> definitions,
                                                   QSharedPointer<AbstractSqlDatabaseManager> database,
                                                   QObject* parent)
    : AbstractDownloadsTagsManager(parent), m_definitions(std::move(definitions)), m_table(QSharedPointer<AbstractDownloadsTagsSqlTable>::create(std::move(database)))
{
    m_downloadsTags = m_table->readAll();
    // The reverse map has no table of its own and is rebuilt here from the rows.
    for (auto it = m_downloadsTags.cbegin(); it != m_downloadsTags.cend(); ++it) {
        for (int tagId : it.value())
            m_downloadsByTag[tagId].insert(it.key());
    }
    connect(m_definitions.data(), &QtAbstractTagsManager::tagAdded, this, &QtAbstractTagsManager::tagAdded);
    connect(m_definitions.data(), &QtAbstractTagsManager::tagChanged, this, &QtAbstractTagsManager::tagChanged);
    connect(m_definitions.data(), &QtAbstractTagsManager::tagRemoved, this, &QtAbstractTagsManager::tagRemoved);
}

DownloadsUserTagsManager::~DownloadsUserTagsManager() = default;

QHash<int, QtTagInfo> DownloadsUserTagsManager::tags() const
{
    return m_definitions->tags();
}

bool DownloadsUserTagsManager::hasTag(int id) const
{
    return m_definitions->hasTag(id);
}

QtTagInfo DownloadsUserTagsManager::tag(int id) const
{
    return m_definitions->tag(id);
}

bool DownloadsUserTagsManager::isTagReadOnly(int id) const
{
    return m_definitions->isTagReadOnly(id);
}

int DownloadsUserTagsManager::acquireNextTagId()
{
    return m_definitions->acquireNextTagId();
}

void DownloadsUserTagsManager::addTag(int id, const QtTagInfo& info)
{
    m_definitions->addTag(id, info);
}

void DownloadsUserTagsManager::changeTag(int id, const QtTagInfo& info)
{
    m_definitions->changeTag(id, info);
}

void DownloadsUserTagsManager::removeTag(int id)
{
    QList<qint64> changed;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_downloadsTags.begin(); it != m_downloadsTags.end();) {
            if (removeSortedTagId(it.value(), id)) {
                changed.append(it.key());
                // A download left without tags loses its entry. erase() returns the next one, so
                // the step at the loop's end is skipped.
                if (it.value().isEmpty()) {
                    it = m_downloadsTags.erase(it);
                    continue;
                }
            }
            ++it;
        }
        if (!changed.isEmpty())
            saveDownloadsTags(changed);
        m_downloadsByTag.remove(id);
    }
    if (!changed.isEmpty())
        emit downloadsTagsChanged(changed);
    // Called with the mutex free, since the definitions' tagRemoved is re-emitted from here and
    // its listeners may ask this object for tags.
    m_definitions->removeTag(id);
}

QHash<qint64, QList<int>> DownloadsUserTagsManager::downloadsTags() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsTags);
}

QList<int> DownloadsUserTagsManager::downloadTags(qint64 downloadId) const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsTags.value(downloadId));
}

QSet<qint64> DownloadsUserTagsManager::downloadsIdsWithTag(int tagId) const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_downloadsByTag.value(tagId));
}

void DownloadsUserTagsManager::changeDownloadsTag(const QList<qint64>& downloadsIds, int tagId, bool setTag)
{
    if (downloadsIds.isEmpty())
        return;
    QList<qint64> changed;
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : downloadsIds) {
            if (setTag) {
                // operator[] creates a missing list and the insert then fills it, so no empty list
                // stays in the map. An id given twice appears once in changed.
                if (insertSortedTagId(m_downloadsTags[id], tagId)) {
                    changed.append(id);
                    m_downloadsByTag[tagId].insert(id);
                }
                continue;
            }
            auto it = m_downloadsTags.find(id);
            if (it == m_downloadsTags.end() || !removeSortedTagId(it.value(), tagId))
                continue;
            if (it.value().isEmpty())
                m_downloadsTags.erase(it);
            changed.append(id);
            auto withTag = m_downloadsByTag.find(tagId);
            if (withTag != m_downloadsByTag.end()) {
                withTag->remove(id);
                if (withTag->isEmpty())
                    m_downloadsByTag.erase(withTag);
            }
        }
        // When no download changed, nothing is written and nothing is emitted.
        if (changed.isEmpty())
            return;
        saveDownloadsTags(changed);
    }
    emit downloadsTagsChanged(changed);
    emit downloadsIdsWithTagChanged(tagId);
}

void DownloadsUserTagsManager::onDownloadsRemoved(QList<qint64> ids)
{
    QList<int> shrunkTags;
    {
        QMutexLocker lock(&m_mutex);
        QList<std::pair<qint64, QList<int>>> rows;
        for (qint64 id : std::as_const(ids)) {
            m_downloadsTags.remove(id);
            // An empty list makes writeRows remove the row, also for an id that had no tags in
            // memory.
            rows.append(std::pair<qint64, QList<int>>(id, {}));
        }
        writeRows(std::move(rows));
        for (auto it = m_downloadsByTag.begin(); it != m_downloadsByTag.end();) {
            // Comparing sizes around the removals shows which tags lost a download; only those are
            // announced below.
            const qsizetype before = it->size();
            for (qint64 id : std::as_const(ids))
                it->remove(id);
            if (it->size() != before)
                shrunkTags.append(it.key());
            if (it->isEmpty())
                it = m_downloadsByTag.erase(it);
            else
                ++it;
        }
    }
    emit downloadsTagsChanged(ids);
    for (int tagId : std::as_const(shrunkTags))
        emit downloadsIdsWithTagChanged(tagId);
}

void DownloadsUserTagsManager::saveDownloadsTags(const QList<qint64>& ids)
{
    QList<std::pair<qint64, QList<int>>> rows;
    // value() gives an empty list for a download no longer in the map, which writeRows turns into
    // a removal. The map must therefore be up to date before this is called.
    for (qint64 id : ids)
        rows.append({id, m_downloadsTags.value(id)});
    writeRows(std::move(rows));
}

void DownloadsUserTagsManager::setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes)
{
    // writeRows reads m_writes with the mutex held, so replacing it takes the mutex too.
    QMutexLocker lock(&m_mutex);
    m_writes = std::move(writes);
}

void DownloadsUserTagsManager::writeRows(QList<std::pair<qint64, QList<int>>> rows)
{
    AbstractSqlLaterWrites::write<AbstractDownloadsTagsSqlTable>(
        m_writes.data(), m_table, [rows = std::move(rows)](AbstractDownloadsTagsSqlTable& table) {
            // A single row needs no transaction. If one cannot be started for several rows, they
            // are still written, and none is ended afterwards.
            const bool inTransaction = rows.size() > 1 && table.beginTransaction();
            bool ok = true;
            // The write stands before "&& ok", so one failed row does not stop the rest from being
            // tried; the result still reports the failure.
            for (const auto& [id, tags] : rows)
                ok = (tags.isEmpty() ? table.remove(id) : table.save(id, tags)) && ok;
            if (inTransaction)
                ok = table.endTransaction(true) && ok;
            return ok;
        });
}
