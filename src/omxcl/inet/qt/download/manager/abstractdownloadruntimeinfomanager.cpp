/*
 * Narrows a keeper's signals about lists of downloads to the one download with m_id: the three
 * that carry ids are filtered, a reset passes unfiltered. Nothing is cached, so info() asks the
 * keeper on each call.
 */
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"

#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

AbstractDownloadRunTimeInfoManager::AbstractDownloadRunTimeInfoManager(
    qint64 id, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent)
    : QObject(parent), m_id(id), m_keeper(std::move(keeper))
{
    // With a null keeper nothing is connected, and info() gives a default record.
    if (!m_keeper)
        return;
    using Keeper = AbstractDownloadsRunTimeInfosKeeper;
    using Self = AbstractDownloadRunTimeInfoManager;
    connect(m_keeper.data(), &Keeper::added, this, &Self::onInfosAdded);
    connect(m_keeper.data(), &Keeper::changed, this, &Self::onInfosChanged);
    connect(m_keeper.data(), &Keeper::removed, this, &Self::onInfosRemoved);
    connect(m_keeper.data(), &Keeper::reseted, this, &Self::onInfosReseted);
}

AbstractDownloadRunTimeInfoManager::~AbstractDownloadRunTimeInfoManager() = default;

AbstractDownloadRunTimeInfo AbstractDownloadRunTimeInfoManager::info() const
{
    return m_keeper ? m_keeper->info(m_id) : AbstractDownloadRunTimeInfo();
}

void AbstractDownloadRunTimeInfoManager::onInfosReseted()
{
    // A reset names no ids, so it has to count as a change of this download too.
    emit infoChanged();
}

void AbstractDownloadRunTimeInfoManager::onInfosAdded(QList<qint64> ids)
{
    emitIfMine(ids);
}

void AbstractDownloadRunTimeInfoManager::onInfosChanged(QList<qint64> ids)
{
    emitIfMine(ids);
}

void AbstractDownloadRunTimeInfoManager::onInfosRemoved(QList<qint64> ids)
{
    emitIfMine(ids);
}

void AbstractDownloadRunTimeInfoManager::emitIfMine(const QList<qint64>& ids)
{
    // One signal per list: with m_id 7, {3, 7} emits and {3, 5} does not.
    if (ids.contains(m_id))
        emit infoChanged();
}
