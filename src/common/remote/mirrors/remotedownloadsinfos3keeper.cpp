/*
 * Passes requests and answers on as signals, emitted only in this object's thread, and keeps no
 * records. Each slot first tries repostUnlessOwnThread(): elsewhere that posts the same call and
 * the slot ends, while in the own thread it returns false and the slot emits.
 */
#include "remotedownloadsinfos3keeper.h"

#include <QMetaObject>
#include <QThread>

RemoteDownloadsInfos3Keeper::RemoteDownloadsInfos3Keeper(QObject* parent)
    : AbstractDownloadsInfos3Keeper(parent)
{
}

bool RemoteDownloadsInfos3Keeper::isInfoAvailable(qint64) const
{
    return false;
}

AbstractDownloadPersistentInfo3 RemoteDownloadsInfos3Keeper::availableInfo(qint64) const
{
    return {};
}

template <class Call>
bool RemoteDownloadsInfos3Keeper::repostUnlessOwnThread(Call call)
{
    // A posted call enters its slot a second time, now in the own thread, so it is not posted
    // again. The lambdas capture their arguments by value because the caller's references may be
    // gone by then.
    if (thread() == QThread::currentThread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

void RemoteDownloadsInfos3Keeper::query(qint64 id)
{
    if (!repostUnlessOwnThread([this, id] { query(id); }))
        emit queryRequested(id);
}

void RemoteDownloadsInfos3Keeper::update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields)
{
    if (!repostUnlessOwnThread([this, id, info, fields] { update(id, info, fields); }))
        emit updateRequested(id, info, fields);
}

void RemoteDownloadsInfos3Keeper::remove(QList<qint64> ids)
{
    if (!repostUnlessOwnThread([this, ids] { remove(ids); }))
        emit removeRequested(ids);
}

void RemoteDownloadsInfos3Keeper::gotInfo(qint64 id, AbstractDownloadPersistentInfo3 info)
{
    if (!repostUnlessOwnThread([this, id, info] { gotInfo(id, info); }))
        emit this->info(id, info);
}

void RemoteDownloadsInfos3Keeper::onUpdated(qint64 id)
{
    if (!repostUnlessOwnThread([this, id] { onUpdated(id); }))
        emit updated(id);
}

void RemoteDownloadsInfos3Keeper::onRemoved(QList<qint64> ids)
{
    if (!repostUnlessOwnThread([this, ids] { onRemoved(ids); }))
        emit removed(ids);
}
