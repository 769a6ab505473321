// The command path of AbstractDownloadsManager: commands, final builds
// before a first start, held and blocked commands.
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qtapplogstream.h"

#include <QDateTime>

namespace {

// Bits of a download's flags word. The first three are read from the live object's info in this
// code, while kBuildingFlag is set and cleared through the run-time infos around a build.
constexpr quint64 kFinalFlag = 0x1;
constexpr quint64 kFinishedFlag = 0x2;
constexpr quint64 kEndlessStreamFlag = 0x1000000;
constexpr quint64 kBuildingFlag = 0x2000;

} // namespace

// The checks run in a fixed order: change to the manager's thread, stop of a build, block, hold,
// animation, running state, final build. A command can end at each of them, either dropped, kept
// for later or passed on.
void AbstractDownloadsManager::doDownloadCommand(qint64 id, AbstractDownloadCommand cmd, bool useQueuedConnection,
                                                 bool finalizeInsteadOfStopIfPossible)
{
    // The sets and hashes used below have no lock, so a call from another thread is posted to the
    // manager's. The posted call passes false for useQueuedConnection, otherwise it would post
    // itself again without end.
    if (useQueuedConnection || !isInManagerThread()) {
        QMetaObject::invokeMethod(
            this, [this, id, cmd, finalizeInsteadOfStopIfPossible] {
                doDownloadCommand(id, cmd, false, finalizeInsteadOfStopIfPossible);
            },
            Qt::QueuedConnection);
        return;
    }
    DownloadPtr d = m_pack->download(id);
    if (cmd == AdcStop) {
        // While a build runs, a stop goes to the builder and not to the object. The command
        // waiting for that build is dropped later, in onFinalDownloadBuildAborted.
        if (m_finalBuilder->isBuilding(id)) {
            m_finalBuilder->abort(id, AbortedByUnknown);
            return;
        }
        if (finalizeInsteadOfStopIfPossible && canFinalizeInsteadOfStop(id)) {
            doDownloadCommand(id, AdcFinalize, false, false);
            return;
        }
    } else if (!(cmd == AdcFinalize && d && d->isRunning())) {
        // Stops never get here, nor does a finalize of a running download, so both still work
        // while commands are blocked. A blocked command is lost, whereas a forbidden one is held
        // below.
        if (m_commandsBlocked)
            return;
        if (m_forbiddenToStartIds.contains(id)) {
            // One command is held per id and the latest wins: a start followed by a query leaves
            // the query.
            m_heldCommands.insert(id, cmd);
            return;
        }
    }
    if (!d) {
        if (cmd == AdcStop) {
            // With no live object there is nothing to stop, but a start still waiting for an
            // unlock or a module must be cancelled, or it would run later despite the stop.
            m_startsAwaitingUnlock.remove(id);
            m_startsAwaitingModule.remove(id);
            return;
        }
        d = animateDownload(id);
        if (!d) {
            // A start under a lock runs once the lock goes: a move recovered
            // at launch holds its download while the launch's starts come.
            if (cmd == AdcStart && m_locksManager && m_locksManager->isLocked(id))
                m_startsAwaitingUnlock.insert(id);
            else if ((cmd == AdcStart || cmd == AdcQueryInfo) && isModuleMissing(id)) {
                if (!m_startsAwaitingModule.contains(id))
                    OMX_LOG_DEFAULT << "[AbstractDownloadsManager]: download #" << id
                                    << " starts once its module is loaded";
                // A start outranks a query that came first.
                if (cmd == AdcStart || !m_startsAwaitingModule.contains(id))
                    m_startsAwaitingModule.insert(id, cmd);
            }
            return;
        }
    }
    const bool stopLike = cmd == AdcStop || cmd == AdcFinalize;
    // A running download takes only stop and finalize; an idle one takes everything but stop. A
    // finalize of an idle download therefore still reaches the object.
    if (d->isRunning() ? !stopLike : cmd == AdcStop)
        return;
    // Past this point there are only commands other than stop and finalize, for idle downloads
    // without kFinalFlag, which need a build first.
    if ((d->info().flags & kFinalFlag) || stopLike) {
        d->doCommand(cmd);
        return;
    }
    // An entry exists from the request for a build until startJustBuiltDownload takes it. Further
    // commands merge into it: a start replaces a waiting query, but a query never replaces a
    // waiting start.
    auto awaiting = m_commandsAwaitingBuild.find(id);
    if (awaiting != m_commandsAwaitingBuild.end()) {
        if (cmd == AdcStart)
            *awaiting = cmd;
        return;
    }
    // Stored before build() is called, so that the finished handler finds the command however soon
    // the build ends. If a build is already running, the command simply joins it.
    m_commandsAwaitingBuild.insert(id, cmd);
    if (m_finalBuilder->isBuilding(id))
        return;
    m_runTimeInfos->changeFlags(id, kBuildingFlag, BfumAdd, false);
    if (m_postBuildLogics)
        m_postBuildLogics->clearNewDownloadMark(id);
    m_finalBuilder->build(d, QSharedPointer<CreatingDownloadAccompanyingInfo>::create());
}

bool AbstractDownloadsManager::canFinalizeInsteadOfStop(qint64 id) const
{
    const DownloadPtr d = m_pack->download(id);
    if (!d)
        return false;
    const quint64 flags = d->info().flags;
    // For example, flags 0x1000001 on a running download that isn't finalizing give true;
    // 0x1000003 has the finished bit as well and gives false.
    return (flags & kEndlessStreamFlag) && d->isRunning() && !d->isFinalizing() && !(flags & kFinishedFlag);
}

// Shared end of finished, failed and aborted builds. It clears the building flag, then carries out
// a release that was waiting for the build, in which case the caller must leave the result alone.
// A successful build passes false for dropAwaitingCommand, because its command still has to run.
bool AbstractDownloadsManager::onFinalDownloadBuildEnded(const DownloadPtr& live, bool dropAwaitingCommand)
{
    const qint64 id = live->id();
    m_runTimeInfos->changeFlags(id, kBuildingFlag, BfumClear, false);
    if (m_deanimatingIds.remove(id)) {
        m_commandsAwaitingBuild.remove(id);
        registerDownload(live, false);
        return false;
    }
    if (!m_deanimateAsapIds.contains(id)) {
        if (dropAwaitingCommand)
            m_commandsAwaitingBuild.remove(id);
        return true;
    }
    m_deanimateAsapIds.remove(id);
    m_commandsAwaitingBuild.remove(id);
    deanimateDownload(id);
    return false;
}

void AbstractDownloadsManager::onFinalDownloadBuildFinished(QSharedPointer<AbstractDownload> d)
{
    if (!d)
        return;
    const qint64 id = d->id();
    const DownloadPtr live = m_pack->download(id);
    // The download may have left the pack during the build; the result is then dropped.
    if (!live || !onFinalDownloadBuildEnded(live, false))
        return;
    ensureDestinationFolder(d);
    bool isTransformed = false;
    if (live == d) {
        giveWritersThread(d);
    } else {
        // Both objects carry the same id, so the old one is unregistered before the new one takes
        // its place.
        registerDownload(live, false);
        registerDownload(d, true);
        m_infosKeeper->update(id, d->info());
        m_forcedSaver->scheduleForcedSave(id);
        isTransformed = true;
    }
    if (m_createHelper) {
        AbstractError ignored;
        const QList<DownloadPtr> children = m_createHelper->createDownloadsFromSource(d.data(), ignored);
        if (!children.isEmpty()) {
            // The children are set up before they are added, and the parent gets their ids only
            // afterwards. The parent's record is then scheduled for saving again.
            m_createHelper->setupChildDownloads(d, children, false);
            addDownloads(children);
            m_createHelper->addChildIds(d, children);
            m_forcedSaver->scheduleForcedSave(id);
        }
    }
    if (isTransformed)
        emit transformed(id);
    // Queued, so the start comes after this slot has returned. Until then the entry stays and
    // absorbs further commands.
    if (m_commandsAwaitingBuild.contains(id))
        QMetaObject::invokeMethod(this, [this, id] { startJustBuiltDownload(id); }, Qt::QueuedConnection);
}

void AbstractDownloadsManager::onFinalDownloadBuildFailed(QSharedPointer<AbstractDownload> d,
                                                          QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                                          AbstractError error)
{
    Q_UNUSED(accInfo);
    if (!d)
        return;
    const qint64 id = d->id();
    DownloadPtr live = m_pack->download(id);
    if (!live || !onFinalDownloadBuildEnded(live, true))
        return;
    // A candidate that refused its source as its own kind: the row becomes that candidate with
    // its error, not the source that it may have run to its end. Other failed candidates keep
    // the row as it was.
    const bool isTransformed = live != d && isSourceRecognised(d.data());
    if (isTransformed) {
        registerDownload(live, false);
        registerDownload(d, true);
        // From here the error goes to the candidate that is now registered, not to the replaced
        // source.
        live = d;
    }
    AbstractDownloadPersistentInfo info = live->info();
    info.lastError = error;
    info.lastErrorTime = QDateTime::currentDateTime();
    live->setInfo(info);
    if (isTransformed) {
        // The info is read again after setInfo, so the keeper's record includes the error before
        // transformed is emitted.
        m_infosKeeper->update(id, live->info());
        m_forcedSaver->scheduleForcedSave(id);
        emit transformed(id);
    }
}

void AbstractDownloadsManager::onFinalDownloadBuildAborted(qint64 id, AbstractDownloadAbortReason reason)
{
    Q_UNUSED(reason);
    if (const DownloadPtr live = m_pack->download(id))
        onFinalDownloadBuildEnded(live, true);
}

void AbstractDownloadsManager::startJustBuiltDownload(qint64 id)
{
    const auto it = m_commandsAwaitingBuild.constFind(id);
    if (it == m_commandsAwaitingBuild.cend())
        return;
    const AbstractDownloadCommand cmd = *it;
    // Erased before the start is posted: doDownloadCommand would take a leftover entry as a build
    // still pending and ignore the start if the download lacks kFinalFlag.
    m_commandsAwaitingBuild.erase(it);
    // Only a start goes on after the build; a waiting query ends here.
    if (cmd != AdcStart || m_forbiddenToStartIds.contains(id))
        return;
    QMetaObject::invokeMethod(this, [this, id] { doDownloadCommand(id, AdcStart, false, false); },
                              Qt::QueuedConnection);
}

void AbstractDownloadsManager::doDownloadCustomCommand(qint64 id, QVariant cmd, QVariant data,
                                                       bool useQueuedConnection)
{
    if (useQueuedConnection || !isInManagerThread()) {
        QMetaObject::invokeMethod(
            this, [this, id, cmd, data] { doDownloadCustomCommand(id, cmd, data, false); }, Qt::QueuedConnection);
        return;
    }
    DownloadPtr d = m_pack->download(id);
    // Custom commands go straight to the object, animated if need be, without the block, hold and
    // build steps of doDownloadCommand.
    if (!d)
        d = animateDownload(id);
    if (d)
        d->doCustomCommand(cmd, data);
}

void AbstractDownloadsManager::setDownloadForbiddenToStart(qint64 id, bool isForbidden, bool runHeldCommand)
{
    if (isForbidden) {
        m_forbiddenToStartIds.insert(id);
    } else {
        // The id leaves the set before the held command runs, otherwise doDownloadCommand would
        // hold it again.
        if (!m_forbiddenToStartIds.remove(id)) {
            OMX_LOG_DEFAULT << "ASSERTION FAILED: m_forbiddenToStartIds.remove(id), "
                               "src/omxcl/inet/qt/download/abstractdownloadsmanager,801";
        }
        const auto held = m_heldCommands.constFind(id);
        if (held != m_heldCommands.cend()) {
            // Copied first, since the erase invalidates the iterator. The entry goes even when
            // runHeldCommand is false, which discards the command.
            const AbstractDownloadCommand cmd = *held;
            m_heldCommands.erase(held);
            if (runHeldCommand)
                doDownloadCommand(id, cmd, false, false);
        }
    }
    emit forbiddenToStart(id, isForbidden);
}

void AbstractDownloadsManager::onDownloadErrorRequestProcessed(const AbstractDownload* d, bool retryDownload)
{
    if (!d || !retryDownload)
        return;
    const qint64 id = d->id();
    const DownloadPtr live = m_pack->download(id);
    // The object may have been replaced since the error was raised, so only the registered one is
    // retried. As d is not null here, a null live fails the first comparison and is never
    // dereferenced.
    if (live.data() != d || m_commandsAwaitingBuild.contains(id) || live->isRunning())
        return;
    doDownloadCommand(id, AdcStart, false, false);
}

void AbstractDownloadsManager::onDownloadLockChanged(qint64 id, bool isLocked)
{
    // remove() is true only if a start was waiting, so one unlock runs it once. If the download is
    // locked again by then, doDownloadCommand puts the id back.
    if (!isLocked && m_startsAwaitingUnlock.remove(id))
        doDownloadCommand(id, AdcStart, false, false);
}

void AbstractDownloadsManager::onModulesAdded()
{
    if (!isInManagerThread()) {
        QMetaObject::invokeMethod(this, &AbstractDownloadsManager::onModulesAdded, Qt::QueuedConnection);
        return;
    }
    // The hash is emptied first because the loop and doDownloadCommand may insert into it again.
    // Entries whose record is gone are dropped, and those whose module is still missing go back.
    const QHash<qint64, AbstractDownloadCommand> waiting = std::exchange(m_startsAwaitingModule, {});
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (!m_infosKeeper->contains(it.key()))
            continue;
        if (isModuleMissing(it.key()))
            m_startsAwaitingModule.insert(it.key(), it.value());
        else
            doDownloadCommand(it.key(), it.value(), false, false);
    }
}

bool AbstractDownloadsManager::isModuleMissing(qint64 id) const
{
    const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(id, true);
    // Without a record there is nothing to wait for, so the answer is false, as it is for an empty
    // moduleUid.
    if (ref.isNull())
        return false;
    QString uid;
    {
        // The lock covers only the copy of the uid; the modules are asked after it is released.
        const auto lock = ref.readLocker();
        uid = ref.info()->moduleUid;
    }
    return !uid.isEmpty() && !m_modulesTools->containsModule(uid);
}

void AbstractDownloadsManager::stopAllDownloads()
{
    // A copy of the ids, so the loop is unaffected when stops change the pack's running set.
    // Endless streams are stopped here, not finalized.
    const QSet<qint64> running = m_pack->runningDownloadsIds();
    for (qint64 id : running)
        doDownloadCommand(id, AdcStop, false, false);
}
