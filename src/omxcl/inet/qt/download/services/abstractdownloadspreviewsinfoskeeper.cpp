/*
 * Holds a mutex-guarded map from download id to preview record and announces its changes by
 * signals. Readers get copies made under the lock, and writers change the map first and emit once
 * the lock is gone.
 */
#include "abstractdownloadspreviewsinfoskeeper.h"

#include "data/qt/qtunsharedcopy.h"

#include <QMutexLocker>

AbstractDownloadsPreviewsInfosKeeper::AbstractDownloadsPreviewsInfosKeeper(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsPreviewsInfosKeeper::~AbstractDownloadsPreviewsInfosKeeper() = default;

bool AbstractDownloadsPreviewsInfosKeeper::contains(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_infos.contains(id);
}

QList<qint64> AbstractDownloadsPreviewsInfosKeeper::withoutRecord(const QList<qint64>& ids) const
{
    QList<qint64> result;
    QMutexLocker lock(&m_mutex);
    for (qint64 id : ids) {
        if (!m_infos.contains(id))
            result.append(id);
    }
    return result;
}

AbstractDownloadPreviewsInfo AbstractDownloadsPreviewsInfosKeeper::info(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_infos.value(id);
}

AbstractDownloadsPreviewsInfosKeeper::Infos AbstractDownloadsPreviewsInfosKeeper::infos() const
{
    QMutexLocker lock(&m_mutex);
    // Copied while the mutex is held, so that the caller's map does not share storage with the one
    // later writes modify.
    return qtUnsharedCopy(m_infos);
}

bool AbstractDownloadsPreviewsInfosKeeper::isLoaded() const
{
    QMutexLocker lock(&m_mutex);
    return m_loaded;
}

void AbstractDownloadsPreviewsInfosKeeper::reset(const Infos& infos)
{
    {
        QMutexLocker lock(&m_mutex);
        m_infos = infos;
        m_loaded = true;
    }
    // The inner scope has ended: QMutex is not recursive by default, so a directly connected slot
    // that called info() would deadlock if the lock were still held.
    emit reseted();
}

void AbstractDownloadsPreviewsInfosKeeper::setInfo(qint64 id, const AbstractDownloadPreviewsInfo& info)
{
    setInfos({{id, info}});
}

void AbstractDownloadsPreviewsInfosKeeper::setInfos(const Records& records)
{
    QList<qint64> ids;
    {
        QMutexLocker lock(&m_mutex);
        // Records are applied in order, so for a repeated id the last one wins. With (5, A) then
        // (5, A) on an empty map the second is equal and skipped, and 5 is announced once.
        for (const auto& [id, info] : records) {
            const auto it = m_infos.constFind(id);
            if (it != m_infos.cend() && *it == info)
                continue;
            m_infos.insert(id, info);
            ids.append(id);
        }
    }
    if (!ids.isEmpty())
        emit changed(ids);
}

void AbstractDownloadsPreviewsInfosKeeper::remove(const QList<qint64>& ids)
{
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : ids)
            m_infos.remove(id);
    }
    emit removed(ids);
}
