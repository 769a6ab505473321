/*
 * Turns stored download records into live objects and back, and adds and removes downloads. A live
 * object sits in the pack and is registered with the serializer, the run-time updater, the forced
 * saver and the two question managers; registerDownload handles both directions. Releasing an
 * object may have to wait for a stop or an aborted build, so three id sets remember what is still
 * to be done, and later signals finish the work. A record is removed only after its object is
 * released, and its parent's list of children is adjusted along with it.
 */
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"
#include "inet/qt/download/manager/abstractdownloadsserializer.h"
#include "fs/qt/qtuserfilemode.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <iterator>

namespace {

constexpr quint64 kFinalDownload = 0x1;
constexpr quint64 kPointlessIfNoChildDownloads = 0x8000;
// Goes into the run-time flags, not into the record's flags like the two above.
constexpr quint64 kBuildingFinalDownload = 0x2000;
// This and the next are field masks that tell an update which parts to take. They are not flags,
// so the value shared with 0x8000 above does not clash.
constexpr qint64 kUuidField = 0x8000;
constexpr qint64 kChildrenIdsField = 0x200;

bool hasFolderDestination(const AbstractDownloadPersistentInfo& info)
{
    // An empty path is refused because QDir would take it for the current directory.
    return (info.flags & kFinalDownload) && info.destination.type == DdtFolder && !info.destination.path.isEmpty();
}

} // namespace

AbstractDownloadsManager::AbstractDownloadsManager(
    QSharedPointer<AbstractDownloadsPack> pack, QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
    QSharedPointer<AbstractDownloadsSerializer> serializer, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder, QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
    QSharedPointer<AbstractDownloadsAuthManager> authManager,
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> ignoreSslErrorsManager,
    QSharedPointer<AbstractDownloadsLocksManager> locksManager,
    QSharedPointer<AbstractDownloadsCreateHelper> createHelper,
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> postBuildLogics,
    QSharedPointer<AbstractDownloadsFileExistsActionRequiredManager> fileExistsActionRequiredManager, QObject* parent)
    : QObject(parent),
      m_pack(std::move(pack)),
      m_modulesTools(std::move(modulesTools)),
      m_serializer(std::move(serializer)),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_finalBuilder(std::move(finalBuilder)),
      m_fileOpsThreads(std::move(fileOpsThreads)),
      m_authManager(std::move(authManager)),
      m_ignoreSslErrorsManager(std::move(ignoreSslErrorsManager)),
      m_locksManager(std::move(locksManager)),
      m_createHelper(std::move(createHelper)),
      m_postBuildLogics(std::move(postBuildLogics)),
      m_fileExistsActionRequiredManager(std::move(fileExistsActionRequiredManager))
{
    if (m_modulesTools && m_modulesTools->keeper())
        connect(m_modulesTools->keeper().data(), &AbstractDownloadsModulesKeeper::modulesAdded, this,
                &AbstractDownloadsManager::onModulesAdded);
    // The authorization, certificate and lock managers may be null. The pack, the final builder
    // and the serializer may not, as they are used here without a test.
    if (m_authManager) {
        connect(m_authManager.data(), &AbstractDownloadsAuthManager::authProcessed, this,
                &AbstractDownloadsManager::onDownloadErrorRequestProcessed);
    }
    if (m_ignoreSslErrorsManager) {
        connect(m_ignoreSslErrorsManager.data(), &AbstractDownloadsIgnoreSslCertsErrorsManager::ignoreErrorsRequestProcessed,
                this, &AbstractDownloadsManager::onDownloadErrorRequestProcessed);
    }
    connect(m_pack.data(), &AbstractDownloadsPack::downloadsRemoved, this,
            &AbstractDownloadsManager::onLiveDownloadsRemoved);
    if (m_locksManager) {
        connect(m_locksManager.data(), &AbstractDownloadsLocksManager::lockChanged, this,
                &AbstractDownloadsManager::onDownloadLockChanged);
    }
    m_runTimeInfosUpdater = new AbstractDownloadsRunTimeInfosUpdater(m_infosKeeper, m_runTimeInfos, this);
    m_forcedSaver = new AbstractDownloadsForcedSaver(m_serializer, this);
    connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::finished, this,
            &AbstractDownloadsManager::onFinalDownloadBuildFinished);
    connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::failed, this,
            &AbstractDownloadsManager::onFinalDownloadBuildFailed);
    connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::aborted, this,
            &AbstractDownloadsManager::onFinalDownloadBuildAborted);
    // Comes last, with the connections made and both helpers in place, so that whatever loading
    // sets off finds its receivers.
    m_serializer->loadAll();
}

AbstractDownloadsManager::~AbstractDownloadsManager()
{
    // The order matters: everything is saved, then the forced saver goes so that it can hand over
    // no more work, and only then are the writes waited for.
    m_serializer->saveAll();
    delete m_forcedSaver;
    m_forcedSaver = nullptr;
    m_serializer->waitForWrites();
    delete m_runTimeInfosUpdater;
    m_runTimeInfosUpdater = nullptr;
}

bool AbstractDownloadsManager::isInManagerThread() const
{
    return QThread::currentThread() == thread();
}

// The pointer is taken by value, which keeps the object alive after the pack lets it go, while raw
// is still passed to the other registries.
void AbstractDownloadsManager::registerDownload(DownloadPtr d, bool add)
{
    if (!d)
        return;
    AbstractDownload* raw = d.data();
    if (add) {
        // The pack comes first, so that listeners acting during the registrations below find the
        // object in it.
        m_pack->addDownload(d);
        // UniqueConnection keeps a second registration of the same object from doubling the
        // signal.
        connect(raw, &AbstractDownload::mediaReadyToPlay, this, &AbstractDownloadsManager::onDownloadMediaReadyToPlay,
                Qt::UniqueConnection);
        m_serializer->registerDownload(raw, true);
        m_runTimeInfosUpdater->registerDownload(raw, true);
        m_forcedSaver->registerDownload(raw, true);
        if (m_authManager && !m_authManager->isDownloadRegistered(raw))
            m_authManager->registerDownload(raw, true);
        if (m_ignoreSslErrorsManager && !m_ignoreSslErrorsManager->isDownloadRegistered(raw))
            m_ignoreSslErrorsManager->registerDownload(raw, true);
        giveWritersThread(d);
        return;
    }
    // A released object must not act on a later live object of the same id.
    disconnect(raw, nullptr, this, nullptr);
    m_pack->removeDownload(d->id());
    m_serializer->registerDownload(raw, false);
    m_runTimeInfosUpdater->registerDownload(raw, false);
    m_forcedSaver->registerDownload(raw, false);
    if (m_authManager)
        m_authManager->registerDownload(raw, false);
    if (m_ignoreSslErrorsManager)
        m_ignoreSslErrorsManager->registerDownload(raw, false);
}

// Only a final download saved to a folder gets a thread, chosen by the folder's path. Without a
// thread manager, or without a thread for that path, the download keeps what it has.
void AbstractDownloadsManager::giveWritersThread(const DownloadPtr& d)
{
    const AbstractDownloadPersistentInfo& info = d->info();
    if (!m_fileOpsThreads || !(info.flags & kFinalDownload) || info.destination.type != DdtFolder)
        return;
    if (QThread* writers = m_fileOpsThreads->thread(info.destination.path))
        d->setWritersThread(writers);
}

AbstractDownloadsManager::DownloadPtr AbstractDownloadsManager::animateDownload(qint64 id)
{
    // A listener may release the new object within its registration (its files were
    // found missing): a command given to that object would run unseen by the savers,
    // so the record gets one more object. The listener acts once per change.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DownloadPtr d = animateDownloadOnce(id);
        // Null means there is nothing to animate, and a retry would not help. An object that the
        // pack no longer returns was released during its registration and is worth one more try.
        if (!d || m_pack->download(id) == d)
            return d;
        OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: download #" << id << " was released while it was animated";
    }
    return {};
}

AbstractDownloadsManager::DownloadPtr AbstractDownloadsManager::animateDownloadOnce(qint64 id)
{
    // An id on its way out is refused even while its object is still live, since a command given
    // now would go to an object about to be released.
    if (m_removeWhenDeanimatedIds.contains(id) || m_deanimatingIds.contains(id) || m_deanimateAsapIds.contains(id))
        return {};
    if (DownloadPtr live = m_pack->download(id))
        return live;
    // Checked after the live lookup: a lock keeps a new object from being made but does not hide
    // one that exists.
    if (m_locksManager && m_locksManager->isLocked(id))
        return {};
    AbstractDownloadPersistentInfo info;
    {
        // The record is copied under a read lock that ends with this block, because setInfo and
        // the registration may lead back to the keeper, whose lock is not recursive. ref is
        // declared before lock and so outlives it.
        const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(id, true);
        if (ref.isNull())
            return {};
        const auto lock = ref.readLocker();
        info = *ref.info();
    }
    // With deleteLater as deleter, an object released from within one of its own signals is
    // destroyed only once control is back in the event loop.
    DownloadPtr d(m_modulesTools->createDownload(id, info.moduleUid, nullptr).release(), &QObject::deleteLater);
    if (!d)
        return {};
    // A module that refuses its own stored record would run on a default one
    // and overwrite the row: the download stays a record only.
    if (!d->setInfo(info)) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: d->setInfo(info), src/omxcl/inet/qt/download/abstractdownloadsmanager,357";
        OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: download #" << id << " of module " << info.moduleUid
                        << " refused its record; not animated";
        return {};
    }
    registerDownload(d, true);
    return d;
}

// The results are dropped: a download that cannot be released at once is released later, when its
// signal comes.
void AbstractDownloadsManager::animateDownloads(QList<qint64> ids, bool animate)
{
    for (qint64 id : std::as_const(ids)) {
        if (animate)
            animateDownload(id);
        else
            deanimateDownload(id);
    }
}

void AbstractDownloadsManager::addDownloads(QList<QSharedPointer<AbstractDownload>> downloads)
{
    QList<DownloadPtr> accepted;
    QList<qint64> ids;
    QList<AbstractDownloadPersistentInfo> infos;
    // Accepted ids reach the keeper only after the loop, so repeats within the batch are caught
    // here: with 9 already held, adding 7, 7, 9 accepts a single 7.
    QSet<qint64> seen;
    // Remembers the folders already made, so a batch going to one folder creates and resolves it
    // once.
    FoldersSeen folders;
    for (const DownloadPtr& d : std::as_const(downloads)) {
        if (!d)
            continue;
        const qint64 id = d->id();
        // Adding over a held id would overwrite another download's record and row.
        if (m_infosKeeper->contains(id) || seen.contains(id)) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: refused to add download #" << id
                            << ": the id is already taken";
            continue;
        }
        seen.insert(id);
        // The uuid and the folder are settled on the object before its info is copied into infos,
        // so that record and object agree.
        if (d->info().uuid.isNull()) {
            AbstractDownloadPersistentInfo withUuid;
            withUuid.uuid = QUuid::createUuid();
            d->updateInfoFields(withUuid, kUuidField, BfumSet);
        }
        ensureDestinationFolder(d, &folders);
        accepted.append(d);
        ids.append(id);
        infos.append(d->info());
    }
    // Record signals are held back until the whole batch is registered, then go out once for all
    // ids instead of once for each.
    m_infosKeeper->suspendNotifications();
    m_runTimeInfos->suspendNotifications();
    // The records go in before the objects are registered, so that whoever reacts to a
    // registration finds the record.
    m_infosKeeper->add(ids, infos);
    for (const DownloadPtr& d : std::as_const(accepted)) {
        registerDownload(d, true);
        // A build may already be under way when the download is added; its run-time flag is then
        // set here.
        if (m_finalBuilder->isBuilding(d->id()))
            m_runTimeInfos->changeFlags(d->id(), kBuildingFinalDownload, BfumAdd, false);
    }
    m_infosKeeper->resumeNotifications();
    m_runTimeInfos->resumeNotifications();
    // Written before anyone can start them: a download whose file exists
    // without its row would be lost by a crash, and its file numbered apart
    // when the URL is added again. One wait for the whole batch of adds.
    if (!ids.isEmpty()) {
        m_serializer->save(ids);
        m_serializer->waitForWrites();
    }
    emit added(ids);
}

// Creates the folder and stores its canonical path: with /link pointing to /data, a destination of
// /link/dl is kept as /data/dl.
void AbstractDownloadsManager::ensureDestinationFolder(const DownloadPtr& d, FoldersSeen* seen)
{
    const AbstractDownloadPersistentInfo& info = d->info();
    if (!hasFolderDestination(info))
        return;
    // Without seen this iterator is default-made, so the test below must look at seen before
    // comparing it.
    const auto known = seen ? seen->constFind(info.destination.path) : FoldersSeen::const_iterator();
    QString canonical;
    if (seen && known != seen->cend()) {
        canonical = *known;
    } else {
        const QDir dir(info.destination.path);
        // On failure the record keeps its path and nothing is remembered, so the next download
        // into this folder tries again.
        if (!QtUserFileMode::makeUserPath(dir.absolutePath())) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: can't create the folder of download #" << d->id();
            return;
        }
        canonical = dir.canonicalPath();
        if (seen)
            seen->insert(info.destination.path, canonical);
    }
    if (canonical.isEmpty() || canonical == info.destination.path)
        return;
    // info refers to the download's own record, so the change is made on a copy and handed over
    // through setInfo.
    AbstractDownloadPersistentInfo copy = info;
    copy.destination.path = canonical;
    d->setInfo(copy);
}

// True means that no live object is left on return, also when there was none to begin with. False
// means that the release is still to come and will be finished from a signal.
bool AbstractDownloadsManager::deanimateDownload(qint64 id)
{
    const DownloadPtr d = m_pack->download(id);
    if (!d)
        return true;
    if (m_finalBuilder->isBuilding(id)) {
        if (m_deanimatingIds.contains(id))
            return false;
        // Marked before the abort, so that a report within the call finds the mark. If the mark is
        // gone afterwards, the release is complete and the result is true.
        m_deanimatingIds.insert(id);
        // The builder may report the abort within this call.
        m_finalBuilder->abort(id, AbortedByUnknown);
        return !m_deanimatingIds.contains(id);
    }
    if (!d->isRunning()) {
        registerDownload(d, false);
        return true;
    }
    if (m_deanimatingIds.contains(id))
        return false;
    // The stop may finish within the call, so the running state is asked again before any signal
    // is waited for.
    d->doCommand(AdcStop);
    if (!d->isRunning()) {
        registerDownload(d, false);
        return true;
    }
    m_deanimatingIds.insert(id);
    watchRunning(d);
    return false;
}

// Connected only once a release has to wait. UniqueConnection gives one call per signal, however
// often the release is requested.
void AbstractDownloadsManager::watchRunning(const DownloadPtr& d)
{
    connect(d.data(), &AbstractDownload::running, this, &AbstractDownloadsManager::onDownloadRunning,
            Qt::UniqueConnection);
}

void AbstractDownloadsManager::onDownloadRunning(bool running)
{
    if (running)
        return;
    auto* sender = qobject_cast<AbstractDownload*>(QObject::sender());
    if (!sender)
        return;
    const qint64 id = sender->id();
    // Drops a late signal from a released object when another object with the same id is live. The
    // pointer also holds the object through its own release below.
    const DownloadPtr live = m_pack->download(id);
    if (!live || live.data() != sender)
        return;
    // A deanimating download was already told to stop and is released now. For one marked to go as
    // soon as possible, the run has just ended, and deanimateDownload takes over.
    if (m_deanimatingIds.remove(id))
        registerDownload(live, false);
    else if (m_deanimateAsapIds.remove(id))
        deanimateDownload(id);
}

// Sends no stop and no abort: a busy download is marked and watched, an idle one is released at
// once, and an id without a live object is skipped.
void AbstractDownloadsManager::deanimateDownloadsAsap(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        const DownloadPtr d = m_pack->download(id);
        if (!d)
            continue;
        if (d->isRunning() || m_finalBuilder->isBuilding(id)) {
            m_deanimateAsapIds.insert(id);
            watchRunning(d);
        } else {
            deanimateDownload(id);
        }
    }
}

void AbstractDownloadsManager::deanimateModulesDownloadsAsap(QStringList modulesUids)
{
    // The ids are collected before any release, because releasing takes objects out of the pack.
    QList<qint64> ids;
    for (const DownloadPtr& d : m_pack->downloads()) {
        if (modulesUids.contains(d->info().moduleUid, Qt::CaseSensitive))
            ids.append(d->id());
    }
    deanimateDownloadsAsap(ids);
}

void AbstractDownloadsManager::onDownloadMediaReadyToPlay(int fileIndex)
{
    // Adds the id, which the download's own signal does not carry. In a direct call sender() is
    // null and nothing is emitted.
    if (auto* d = qobject_cast<AbstractDownload*>(sender()))
        emit mediaReadyToPlay(d->id(), fileIndex);
}

void AbstractDownloadsManager::removeDownloads(QList<qint64> ids, QString reason)
{
    if (!isInManagerThread()) {
        // Queued with copies of the arguments, so a caller in another thread returns before
        // anything is removed.
        QMetaObject::invokeMethod(this, [this, ids, reason] { removeDownloads(ids, reason); }, Qt::QueuedConnection);
        return;
    }
    OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: removing " << ids.size() << " downloads (" << reason << ")";
    QList<qint64> now;
    QSet<qint64> seen;
    for (qint64 id : std::as_const(ids)) {
        // A repeated id is one download.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // Downloads released at once have their records removed together below. The others are
        // marked, and their records go when the pack reports the release.
        if (deanimateDownload(id))
            now.append(id);
        else
            m_removeWhenDeanimatedIds.insert(id);
    }
    if (!now.isEmpty())
        removeRecords(now);
}

void AbstractDownloadsManager::onLiveDownloadsRemoved(QList<qint64> ids)
{
    QList<qint64> gone;
    for (qint64 id : std::as_const(ids)) {
        // remove both tests and clears the mark, so a download that was merely deanimated keeps
        // its record.
        if (m_removeWhenDeanimatedIds.remove(id))
            gone.append(id);
    }
    if (!gone.isEmpty())
        removeRecords(gone);
}

void AbstractDownloadsManager::removeRecords(const QList<qint64>& ids)
{
    // Grouped by parent while the records still exist, since they name the parents.
    QHash<qint64, QList<qint64>> removedChildren;
    for (qint64 id : ids) {
        const qint64 parentId = m_infosKeeper->parentDownloadId(id);
        if (parentId != -1)
            removedChildren[parentId].append(id);
    }
    // A parent that is itself being removed needs no new list of children.
    for (qint64 id : ids)
        removedChildren.remove(id);

    QList<qint64> pointless;
    for (auto it = removedChildren.begin(); it != removedChildren.end(); ++it) {
        const qint64 parentId = it.key();
        const DownloadPtr live = m_pack->download(parentId);
        QList<qint64> children;
        quint64 flags = 0;
        // A live parent is read and changed through its object, any other through the keeper's
        // record.
        if (live) {
            children = live->info().rarelySet->childrenDownloadsIds;
            flags = live->info().flags;
        } else {
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(parentId, true);
            if (ref.isNull())
                continue;
            // This lock must end with the block: updateFields below takes the same non-recursive
            // lock for writing and would otherwise wait for it forever.
            const auto lock = ref.readLocker();
            children = ref.info()->rarelySet->childrenDownloadsIds;
            flags = ref.info()->flags;
        }
        QList<qint64> removed = it.value();
        // set_difference needs both lists sorted, so the remaining children are stored in rising
        // order: 9, 4, 7 without 7 becomes 4, 9.
        std::sort(removed.begin(), removed.end());
        std::sort(children.begin(), children.end());
        AbstractDownloadPersistentInfo update;
        std::set_difference(children.cbegin(), children.cend(), removed.cbegin(), removed.cend(),
                            std::back_inserter(update.rarelySet.edit().childrenDownloadsIds));
        if (live)
            live->updateInfoFields(update, kChildrenIdsField, BfumSet);
        else
            m_infosKeeper->updateFields(parentId, update, kChildrenIdsField, BfumSet);
        // A parent that has the flag and no children left is removed as well; any other is saved
        // with its new list.
        if (!(flags & kPointlessIfNoChildDownloads) || !update.rarelySet->childrenDownloadsIds.isEmpty()) {
            m_forcedSaver->scheduleForcedSave(parentId);
        } else {
            OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: removing PointlessIfNoChildDownloads download #"
                            << parentId;
            pointless.append(parentId);
        }
    }
    // The children's records go first. removeDownloads then repeats these steps for the emptied
    // parents, so a removal can climb several levels.
    m_infosKeeper->remove(ids);
    if (!pointless.isEmpty())
        removeDownloads(pointless, QStringLiteral("PointlessIfNoChildDownloads"));
}

void AbstractDownloadsManager::setDownloadsSettings(const AbstractDownloadSettings& settings)
{
    // The manager keeps no copy of the settings.
    m_pack->setSettings(settings);
}
