/*
 * Keeps one ChildDownloadsManager per live download that requires one and tells it when a direct
 * child of that download comes or goes. The pack's downloadsAdded and beforeDownloadsRemoved
 * signals lead through registerLiveDownloads, which turns ids into downloads, to
 * registerLiveDownload, which updates m_managers first and then notifies the parent's manager.
 * m_managers, keyed by the parent's id, is the state that both steps share.
 */
#include "inet/qt/download/services/childdownloadsmanagerschief.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/childdownloadsmanager.h"

ChildDownloadsManagersChief::ChildDownloadsManagersChief(QWeakPointer<AbstractDownloadsManager> downloadsManager,
                                                         QWeakPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                         QWeakPointer<AbstractDownloadsInfosChanger> infosChanger,
                                                         QWeakPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                                         QWeakPointer<AbstractDownloadPersistentInfoTuner> preBuildTuner,
                                                         QWeakPointer<DownloadsUuidsManager> uuidsManager,
                                                         QObject* parent)
    : AbstractChildDownloadsManagersChief(parent),
      m_downloadsManager(std::move(downloadsManager)),
      m_infosKeeper(std::move(infosKeeper)),
      m_infosChanger(std::move(infosChanger)),
      m_topmostLogics(std::move(topmostLogics)),
      m_preBuildTuner(std::move(preBuildTuner)),
      m_uuidsManager(std::move(uuidsManager))
{
    // The member is read because the parameter has already been moved from. If the manager is
    // gone, nothing is connected and only direct calls of registerLiveDownload have an effect.
    if (const auto manager = m_downloadsManager.toStrongRef()) {
        const AbstractDownloadsPack* pack = manager->pack().data();
        connect(pack, &AbstractDownloadsPack::downloadsAdded, this, &ChildDownloadsManagersChief::onLiveDownloadsAdded);
        connect(pack, &AbstractDownloadsPack::beforeDownloadsRemoved, this,
                &ChildDownloadsManagersChief::onBeforeLiveDownloadsRemoved);
    }
}

ChildDownloadsManagersChief::~ChildDownloadsManagersChief() = default;

void ChildDownloadsManagersChief::onLiveDownloadsAdded(QList<qint64> ids)
{
    registerLiveDownloads(ids, true);
}

void ChildDownloadsManagersChief::onBeforeLiveDownloadsRemoved(QList<qint64> ids)
{
    registerLiveDownloads(ids, false);
}

void ChildDownloadsManagersChief::registerLiveDownloads(const QList<qint64>& ids, bool isAdded)
{
    const auto manager = m_downloadsManager.toStrongRef();
    if (!manager)
        return;
    const QSharedPointer<AbstractDownloadsPack> pack = manager->pack();
    // The order of ids matters within a batch: with parent 5 and child 6, {5, 6} reports the child
    // to the new manager, while {6, 5} finds no manager for 5 yet and passes the child over. Ids
    // the pack can't resolve are skipped.
    for (qint64 id : ids) {
        if (const auto download = pack->download(id))
            registerLiveDownload(download, isAdded);
    }
}

void ChildDownloadsManagersChief::registerLiveDownload(const QSharedPointer<AbstractDownload>& download, bool isAdded)
{
    if (!download)
        return;
    const qint64 id = download->id();
    if (isAdded && download->isChildDownloadsManagerRequired()) {
        auto childManager = makeTrackedQObject<ChildDownloadsManager>(id, m_downloadsManager, m_infosKeeper,
                                                                      m_infosChanger, m_topmostLogics,
                                                                      m_preBuildTuner, m_uuidsManager);
        // Replaces an earlier entry of the same id; the new manager has not been told of children
        // registered before.
        m_managers.insert(id, childManager);
        download->setChildDownloadsManager(childManager);
    } else if (!isAdded) {
        m_managers.remove(id);
    }
    // Runs after either branch, since a download may be a parent and a child at once; -1 marks one
    // without a parent.
    const qint64 parentId = download->info().parentDownloadId;
    if (parentId == -1)
        return;
    if (const auto parentManager = m_managers.value(parentId))
        parentManager->onLiveChildDownload(download, isAdded);
}
