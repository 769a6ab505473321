#include "abstractdownloadspreviewsinfoskeeper.h"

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

AbstractDownloadPreviewsInfo AbstractDownloadsPreviewsInfosKeeper::info(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_infos.value(id);
}

AbstractDownloadsPreviewsInfosKeeper::Infos AbstractDownloadsPreviewsInfosKeeper::infos() const
{
    QMutexLocker lock(&m_mutex);
    return m_infos;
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
    emit reseted();
}

void AbstractDownloadsPreviewsInfosKeeper::setInfo(qint64 id, const AbstractDownloadPreviewsInfo& info)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_infos.constFind(id);
        if (it != m_infos.cend() && *it == info)
            return;
        m_infos.insert(id, info);
    }
    emit changed(id);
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
