/*
 * Holds the tag definitions in memory and passes each change on to the table. The table is read
 * once, in the constructor; after that, lookups are answered from the hash under the mutex. A
 * change updates the hash and hands over its row under the same lock, so rows are handed over in
 * the order of the changes, and then emits its signal.
 */
#include "qt/db/downloads/qttagsmanager.h"

#include "data/qt/qtunsharedcopy.h"

#include <optional>

#include <QMutexLocker>

QtTagsManager::QtTagsManager(QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent)
    : QtAbstractTagsManager(parent), m_table(QSharedPointer<QtTagsSqlTable>::create(std::move(database)))
{
    // With 7 as the greatest stored id the next is 8; with -1 the counter keeps its initial 1.
    int greatestId = -1;
    m_tags = m_table->readAll(&greatestId);
    if (greatestId != -1)
        m_nextTagId = greatestId + 1;
}

QtTagsManager::~QtTagsManager() = default;

QHash<int, QtTagInfo> QtTagsManager::tags() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_tags);
}

bool QtTagsManager::hasTag(int id) const
{
    QMutexLocker lock(&m_mutex);
    return m_tags.contains(id);
}

QtTagInfo QtTagsManager::tag(int id) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown id gives a default-made QtTagInfo.
    return m_tags.value(id);
}

bool QtTagsManager::isTagReadOnly(int) const
{
    return false;
}

int QtTagsManager::acquireNextTagId()
{
    QMutexLocker lock(&m_mutex);
    // Only this call and the constructor move the counter; addTag() does not.
    return m_nextTagId++;
}

void QtTagsManager::addTag(int id, const QtTagInfo& info)
{
    {
        QMutexLocker lock(&m_mutex);
        // An id already present is left as it is, with no write and no signal.
        if (m_tags.contains(id))
            return;
        m_tags.insert(id, info);
        writeRow(id, &info);
    }
    // The mutex is not recursive: a directly connected slot that calls tag() would deadlock if it
    // were still held.
    emit tagAdded(id);
}

void QtTagsManager::changeTag(int id, const QtTagInfo& info)
{
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_tags.find(id);
        if (it == m_tags.end())
            return;
        *it = info;
        writeRow(id, &info);
    }
    emit tagChanged(id);
}

void QtTagsManager::removeTag(int id)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_tags.remove(id))
            return;
        writeRow(id, nullptr);
    }
    emit tagRemoved(id);
}

void QtTagsManager::setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes)
{
    QMutexLocker lock(&m_mutex);
    m_writes = std::move(writes);
}

void QtTagsManager::writeRow(int id, const QtTagInfo* info)
{
    // The caller's info may be gone when a later write runs, so the lambda carries its own copy;
    // an empty optional means removal.
    std::optional<QtTagInfo> row;
    if (info)
        row = *info;
    AbstractSqlLaterWrites::write<QtTagsSqlTable>(m_writes.data(), m_table, [id, row](QtTagsSqlTable& table) {
        return row ? table.save(id, *row) : table.remove(id);
    });
}
