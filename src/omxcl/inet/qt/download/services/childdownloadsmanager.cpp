/*
 * Lets one parent download add, remove and edit its own child downloads. The engine's services are
 * held by weak pointers and locked anew for each call, so once a service is gone the call that
 * needs it does nothing or returns an empty result. New downloads are tuned and checked before
 * they are handed to the manager, while removals and info changers are limited to direct children.
 * Live children are reported through onLiveChildDownload and kept in a pack.
 */
#include "inet/qt/download/services/childdownloadsmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/downloadsuuidsmanager.h"
#include "qtapplogstream.h"

#include <QSet>

ChildDownloadsManager::ChildDownloadsManager(qint64 parentId, QWeakPointer<AbstractDownloadsManager> downloadsManager,
                                             QWeakPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                             QWeakPointer<AbstractDownloadsInfosChanger> infosChanger,
                                             QWeakPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                             QWeakPointer<AbstractDownloadPersistentInfoTuner> preBuildTuner,
                                             QWeakPointer<DownloadsUuidsManager> uuidsManager, QObject* parent)
    : AbstractChildDownloadsManager(parent),
      m_parentId(parentId),
      m_downloadsManager(std::move(downloadsManager)),
      m_infosKeeper(std::move(infosKeeper)),
      m_infosChanger(std::move(infosChanger)),
      m_topmostLogics(std::move(topmostLogics)),
      m_preBuildTuner(std::move(preBuildTuner)),
      m_uuidsManager(std::move(uuidsManager)),
      m_pack(makeTrackedQObject<AbstractDownloadsPack>(0, nullptr))
{
}

ChildDownloadsManager::~ChildDownloadsManager() = default;

// A grandchild does not count, as its parent is another download. The parent is asked for only
// when the keeper has the id.
bool ChildDownloadsManager::isDirectChild(const AbstractDownloadsInfosKeeper& keeper, qint64 id) const
{
    return keeper.contains(id) && keeper.parentDownloadId(id) == m_parentId;
}

void ChildDownloadsManager::animateDownloads(QList<qint64> ids)
{
    if (const auto manager = m_downloadsManager.toStrongRef())
        manager->animateDownloads(ids, true);
}

// An empty string means that the download itself is fit to be added. Otherwise the text of the
// first failed check goes into addDownload's log line.
QString ChildDownloadsManager::refusalReason(const AbstractDownload& download) const
{
    const AbstractDownloadPersistentInfo& info = download.info();
    if (info.parentDownloadId != m_parentId)
        return QStringLiteral("its parent is #%1").arg(info.parentDownloadId);
    if (!info.creationTime.isValid())
        return QStringLiteral("no creation time");
    if (info.destination.type != DdtFolder || info.destination.path.isEmpty())
        return QStringLiteral("no destination folder");
    return {};
}

// Takes ownership in every case: on true the download has gone to the manager, on false it has
// already been destroyed, so the caller must not keep a raw pointer to it.
bool ChildDownloadsManager::addDownload(std::unique_ptr<AbstractDownload> download)
{
    if (!download)
        return false;
    // Tuning comes before the checks, so they judge the info that will really be added; a tuned
    // parent id or destination can still get the download refused.
    if (const auto tuner = m_preBuildTuner.toStrongRef()) {
        AbstractDownloadPersistentInfo tuned = download->info();
        QSharedPointer<CreatingDownloadAccompanyingInfo> noDetails;
        // The tuner works on a copy, which is written back only when it returns true.
        if (tuner->tune(download->id(), tuned, noDetails))
            download->setInfo(tuned);
    }
    QString reason = refusalReason(*download);
    const auto keeper = m_infosKeeper.toStrongRef();
    const auto manager = m_downloadsManager.toStrongRef();
    // Past this check an empty reason also means that keeper and manager are alive. The id check
    // below and the final addDownloads call rely on it.
    if (reason.isEmpty() && (!keeper || !manager))
        reason = QStringLiteral("the engine is gone");
    if (reason.isEmpty() && keeper->contains(download->id()))
        reason = QStringLiteral("the id is already taken");
    if (!reason.isEmpty()) {
        OMX_LOG_DEFAULT << "[ChildDownloadsManager]: parent #" << m_parentId << " refused child download #"
                        << download->id() << ": " << reason;
        // Destroyed here: the refused download must not reach an event loop.
        download.reset();
        return false;
    }
    // Ownership passes from the unique to the shared pointer. With deleteLater the object is
    // destroyed by its own thread's event loop, even if the last reference is dropped in another
    // thread or inside one of its own signals.
    const QSharedPointer<AbstractDownload> added(download.release(), &QObject::deleteLater);
    manager->addDownloads({added});
    return true;
}

void ChildDownloadsManager::removeDownloads(QList<qint64> ids, bool removeFiles, QString reason)
{
    const auto keeper = m_infosKeeper.toStrongRef();
    if (!keeper)
        return;
    // Walks backwards, so removing an entry does not shift those still to be checked. For ids 5,
    // 9, 7 with 9 not a child, 5 and 7 are left.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (!isDirectChild(*keeper, ids.at(i)))
            ids.removeAt(i);
    }
    // When no id belongs to this parent, the topmost logics are not called at all.
    if (ids.isEmpty())
        return;
    if (const auto topmost = m_topmostLogics.toStrongRef())
        topmost->removeDownloads(ids, removeFiles, false, reason);
}

QSharedPointer<AbstractDownloadInfoChanger> ChildDownloadsManager::downloadInfoChanger(qint64 id)
{
    const auto keeper = m_infosKeeper.toStrongRef();
    const auto changer = m_infosChanger.toStrongRef();
    // Null also for an id that is not a direct child, so callers have to test the result before
    // using it.
    if (!keeper || !changer || !isDirectChild(*keeper, id))
        return {};
    return changer->downloadInfoChanger(id);
}

void ChildDownloadsManager::clearDownloadsErrors()
{
    const auto keeper = m_infosKeeper.toStrongRef();
    const auto changer = m_infosChanger.toStrongRef();
    if (!keeper || !changer)
        return;
    QList<qint64> ids = keeper->childrenIds(m_parentId, true, false);
    // Children that are running keep their error. If the manager is gone, none can be told to be
    // running and the whole list is cleared.
    if (const auto manager = m_downloadsManager.toStrongRef()) {
        const QSet<qint64> running = manager->pack()->runningDownloadsIds();
        ids.removeIf([&running](qint64 id) { return running.contains(id); });
    }
    // A default record serves as the source of the empty error; the mask passed below names
    // LastError alone, so its other blank fields are not applied to the child.
    const AbstractDownloadPersistentInfo noError;
    for (qint64 id : std::as_const(ids)) {
        // A child may have no changer to give; it is skipped and the rest are still cleared.
        if (const auto idChanger = changer->downloadInfoChanger(id))
            idChanger->updateWith(noError, AbstractDownloadPersistentInfo::LastError, BfumSet);
    }
}

qint64 ChildDownloadsManager::downloadId(const QUuid& uuid)
{
    const auto uuids = m_uuidsManager.toStrongRef();
    // -1 stands for no id once the uuid service is gone.
    return uuids ? uuids->idByUuid(uuid) : -1;
}

QUuid ChildDownloadsManager::downloadUuid(qint64 id)
{
    const auto uuids = m_uuidsManager.toStrongRef();
    // The null uuid is the matching answer in this direction, so callers can test it with isNull.
    return uuids ? uuids->uuidById(id) : QUuid();
}

// Keeps the pack in step with the live objects. Removal goes by id, so the object passed then need
// not be the one that was added.
void ChildDownloadsManager::onLiveChildDownload(const QSharedPointer<AbstractDownload>& download, bool isAdded)
{
    if (!download)
        return;
    if (isAdded)
        m_pack->addDownload(download);
    else
        m_pack->removeDownload(download->id());
}
