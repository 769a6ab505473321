/*
 * Keeps preview images in the database while answering questions about which ids exist from a set
 * in memory. The constructor fills that set from the table; from then on a successful save adds to
 * it and a removal takes from it, under the same lock as the statement. Signals go out once the
 * lock is released, so a directly connected slot may call the keeper again without blocking on the
 * non-recursive mutex.
 */
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"

#include "data/qt/qtunsharedcopy.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qtapplogstream.h"

#include <algorithm>

ItemsPreviewsKeeperInSqlDb::ItemsPreviewsKeeperInSqlDb(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QObject* parent)
    : AbstractItemsPreviewsKeeper(parent), m_table(std::make_unique<AbstractItemsPreviewsSqlTable>(std::move(database)))
{
    const QList<qint64> stored = m_table->ids();
    for (qint64 id : stored) {
        m_ids.insert(id);
        // Ends one above the highest stored id, in whatever order they come: 3 and 7 give 8, and
        // an empty table leaves 1.
        m_nextId = std::max(m_nextId, id + 1);
    }
}

ItemsPreviewsKeeperInSqlDb::~ItemsPreviewsKeeperInSqlDb() = default;

QSet<qint64> ItemsPreviewsKeeperInSqlDb::ids() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_ids);
}

void ItemsPreviewsKeeperInSqlDb::setPreview(qint64 id, const AbstractItemPreview& preview)
{
    bool isNew = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_table->save(id, preview)) {
            OMX_LOG_DEFAULT << "[ItemsPreviewsKeeperInSqlDb]: WARNING: preview " << id
                            << " not stored: " << m_table->lastError().text();
            return;
        }
        // Asked before the insert, since afterwards the id is held in either case and added could
        // not be told from changed.
        isNew = !m_ids.contains(id);
        m_ids.insert(id);
        // An id stored by a caller must never be handed out again.
        m_nextId = std::max(m_nextId, id + 1);
    }
    if (isNew)
        emit added(id);
    else
        emit changed(id);
}

AbstractItemPreview ItemsPreviewsKeeperInSqlDb::preview(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    // An id that is not held costs no query.
    if (!m_ids.contains(id))
        return AbstractItemPreview();
    return m_table->preview(id);
}

void ItemsPreviewsKeeperInSqlDb::removePreview(qint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        // Removing an unknown id runs no statement and emits nothing.
        if (!m_ids.remove(id))
            return;
        if (!m_table->remove(id)) {
            OMX_LOG_DEFAULT << "[ItemsPreviewsKeeperInSqlDb]: WARNING: preview " << id
                            << " not deleted: " << m_table->lastError().text();
        }
    }
    emit removed(id);
}

bool ItemsPreviewsKeeperInSqlDb::hasPreview(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_ids.contains(id);
}

qint64 ItemsPreviewsKeeperInSqlDb::newPreviewId()
{
    QMutexLocker lock(&m_mutex);
    // Returns the value before the increment: 8 is handed out and 9 is next. The counter is not
    // stored; the next construction works it out from the rows again.
    return m_nextId++;
}
