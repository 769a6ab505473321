/*
 * Hands out changers for single downloads and sets the order of many through them. Each changer
 * lives in this object's thread, so calls made on it from elsewhere are queued there.
 */
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"

#include <QThread>

DownloadsManagerDownloadsInfosChanger::DownloadsManagerDownloadsInfosChanger(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsManager> manager,
    QObject* parent)
    : AbstractDownloadsInfosChanger(parent), m_infosKeeper(std::move(infosKeeper)), m_manager(std::move(manager))
{
}

QSharedPointer<AbstractDownloadInfoChanger> DownloadsManagerDownloadsInfosChanger::downloadInfoChanger(qint64 id)
{
    auto* changer = trackQObject(new DownloadsManagerDownloadInfoChanger(id, m_infosKeeper, m_manager));
    // Made in the caller's thread, it must work in the engine's.
    if (QThread::currentThread() != thread())
        changer->moveToThread(thread());
    // Deferred deletion lets setDownloadsOrder() drop a changer right after calling it from
    // another thread: the queued update was posted before the deletion and runs first.
    return QSharedPointer<AbstractDownloadInfoChanger>(changer, &QObject::deleteLater);
}

void DownloadsManagerDownloadsInfosChanger::setDownloadsOrder(QList<qint64> ids, QList<qint64> orders)
{
    // Lists of different lengths are refused whole, before any order changes.
    if (ids.size() != orders.size())
        return;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (const QSharedPointer<AbstractDownloadInfoChanger> changer = downloadInfoChanger(ids[i])) {
            AbstractDownloadPersistentInfo info;
            info.order = orders[i];
            // The mask limits the update to the order; the other fields of info are only defaults.
            changer->updateWith(info, AbstractDownloadPersistentInfo::Order, BfumSet);
        }
    }
}
