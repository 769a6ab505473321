/*
 * Serves converted-file records straight from the SQL table, with no cache of its own. Each
 * operation first checks the thread: query, update and remove requeue themselves to the keeper's
 * thread, while the two immediate reads just report that nothing is available. Results travel by
 * the signals info, updated and removed, which are emitted from the keeper's thread.
 */
#include "qt/db/downloads/abstractdownloadsinfos3keeperinsql.h"

#include "qt/db/downloads/abstractdownloadssqltable2.h"
#include "qtapplogstream.h"

#include <QThread>

AbstractDownloadsInfos3KeeperInSql::AbstractDownloadsInfos3KeeperInSql(
    QSharedPointer<AbstractDownloadsSqlTable2> table, QObject* parent)
    : AbstractDownloadsInfos3Keeper(parent), m_table(std::move(table))
{
}

AbstractDownloadsInfos3KeeperInSql::~AbstractDownloadsInfos3KeeperInSql() = default;

bool AbstractDownloadsInfos3KeeperInSql::isInOwnThread() const
{
    // thread() follows moveToThread, so the answer changes if the keeper is moved.
    return QThread::currentThread() == thread();
}

// Tells whether availableInfo may read now, not whether the table has a row for the id.
bool AbstractDownloadsInfos3KeeperInSql::isInfoAvailable(qint64) const
{
    // The connection belongs to the keeper's thread.
    return isInOwnThread();
}

AbstractDownloadPersistentInfo3 AbstractDownloadsInfos3KeeperInSql::availableInfo(qint64 id) const
{
    // The empty record stands for "not available here", so callers on other threads need query
    // instead.
    if (!isInOwnThread())
        return {};
    return m_table->read(id);
}

void AbstractDownloadsInfos3KeeperInSql::query(qint64 id)
{
    if (!isInOwnThread()) {
        // The lambda runs this method again in the keeper's thread, where the check passes. With
        // this as context, the call is dropped if the keeper is destroyed first.
        QMetaObject::invokeMethod(this, [this, id] { query(id); }, Qt::QueuedConnection);
        return;
    }
    emit info(id, m_table->read(id));
}

void AbstractDownloadsInfos3KeeperInSql::update(qint64 id, const AbstractDownloadPersistentInfo3& info,
                                                quint64 fields)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, id, info, fields] { update(id, info, fields); }, Qt::QueuedConnection);
        return;
    }
    // Only the Mp3 and Mp4 parts are stored here. A change to other fields skips the write and
    // goes straight to updated.
    const quint64 parts = fields & (AbstractDownloadPersistentInfo3::Mp3Part | AbstractDownloadPersistentInfo3::Mp4Part);
    if (parts != 0 && !m_table->save(id, info, fields)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsInfos3KeeperInSql]: WARNING: failed to store the converted files of #"
                        << id << ": " << m_table->lastError().text() << "; the stored record stays";
        // The parameter hides the signal of the same name, hence this->.
        emit this->info(id, m_table->read(id));
    }
    emit updated(id);
}

void AbstractDownloadsInfos3KeeperInSql::remove(QList<qint64> ids)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [this, ids] { remove(ids); }, Qt::QueuedConnection);
        return;
    }
    if (!m_table->remove(ids))
        OMX_LOG_DEFAULT << "[AbstractDownloadsInfos3KeeperInSql]: WARNING: failed to remove the converted files of "
                        << ids.size() << " downloads";
    // Emitted after a failed delete too; the failure itself is only logged.
    emit removed(ids);
}
