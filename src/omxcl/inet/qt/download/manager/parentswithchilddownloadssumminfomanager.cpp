/*
 * Turns the signals of two keepers into summaries of parent downloads. A change comes in as a list
 * of ids; update adds their ancestors, reset takes the concerned ids of the whole keeper, and both
 * hand the sorted list to updatePass, which writes each child's summary into its parent's entry
 * and refolds the entries marked dirty. A change climbs several levels in one pass only when a
 * child stands before its parent in that list. Locks are taken in one order, persistent keeper,
 * run-time keeper, then the own lock, and parentSummInfoChanged goes out after they are released.
 */
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QSet>

ParentsWithChildDownloadsSummInfoManager::ParentsWithChildDownloadsSummInfoManager(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper, QObject* parent)
    : AbstractParentDownloadsSummInfoSource(parent), m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfosKeeper(std::move(runTimeInfosKeeper))
{
    using Keeper = AbstractDownloadsInfosKeeper;
    using RunTimeKeeper = AbstractDownloadsRunTimeInfosKeeper;
    using Self = ParentsWithChildDownloadsSummInfoManager;
    // The constructor's arguments were moved from in the initializer list and are null by now, so
    // only the members may be used.
    Keeper* keeper = m_infosKeeper.data();
    RunTimeKeeper* runTime = m_runTimeInfosKeeper.data();
    connect(keeper, &Keeper::reseted, this, &Self::onInfosReseted);
    connect(keeper, &Keeper::added, this, &Self::onInfosAdded);
    connect(keeper, &Keeper::changed, this, &Self::onInfosChanged);
    connect(keeper, &Keeper::removed, this, &Self::onInfosRemoved);
    connect(runTime, &RunTimeKeeper::reseted, this, &Self::onInfos2Reseted);
    connect(runTime, &RunTimeKeeper::added, this, &Self::onInfos2Added);
    connect(runTime, &RunTimeKeeper::changed, this, &Self::onInfos2Changed);
    connect(runTime, &RunTimeKeeper::removed, this, &Self::onInfos2Removed);
    // Records loaded before the connections were made sent no signal to this object, so they are
    // read here.
    if (!m_infosKeeper->isEmpty())
        reset(PersistentChanged);
}

ParentsWithChildDownloadsSummInfoManager::~ParentsWithChildDownloadsSummInfoManager() = default;

bool ParentsWithChildDownloadsSummInfoManager::hasSummInfo(qint64 id) const
{
    QReadLocker locker(&m_lock);
    return hasSummInfoNoLock(id);
}

AbstractDownloadSummInfo ParentsWithChildDownloadsSummInfoManager::summInfo(qint64 id) const
{
    QReadLocker locker(&m_lock);
    return summInfoNoLock(id);
}

// For a caller that needs several reads to agree: hold this and use the NoLock methods. The lock
// is non-recursive, so hasSummInfo or summInfo must not be called while it is held.
QtReadLock ParentsWithChildDownloadsSummInfoManager::readLock() const
{
    return QtReadLock(&m_lock);
}

bool ParentsWithChildDownloadsSummInfoManager::hasSummInfoNoLock(qint64 id) const
{
    return m_entries.contains(id);
}

// A download without an entry gives an empty summary; hasSummInfoNoLock tells that apart from a
// real one.
AbstractDownloadSummInfo ParentsWithChildDownloadsSummInfoManager::summInfoNoLock(qint64 id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? AbstractDownloadSummInfo() : it->aggregate;
}

qint64 ParentsWithChildDownloadsSummInfoManager::childVisits(qint64 id) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? 0 : it->children.visits();
}

void ParentsWithChildDownloadsSummInfoManager::onInfosReseted() { reset(PersistentChanged); }
void ParentsWithChildDownloadsSummInfoManager::onInfosAdded(const QList<qint64>& ids) { update(ids, PersistentChanged); }
void ParentsWithChildDownloadsSummInfoManager::onInfosChanged(const QList<qint64>& ids) { update(ids, PersistentChanged); }
void ParentsWithChildDownloadsSummInfoManager::onInfosRemoved(const QList<qint64>& ids) { remove(ids); }
void ParentsWithChildDownloadsSummInfoManager::onInfos2Reseted() { reset(RunTimeChanged); }
void ParentsWithChildDownloadsSummInfoManager::onInfos2Added(const QList<qint64>& ids) { update(ids, RunTimeChanged); }
void ParentsWithChildDownloadsSummInfoManager::onInfos2Changed(const QList<qint64>& ids) { update(ids, RunTimeChanged); }
// Parenthood rests on the persistent list of children, so the loss of a run-time record only
// refreshes figures and must not drop the entry.
void ParentsWithChildDownloadsSummInfoManager::onInfos2Removed(const QList<qint64>& ids) { update(ids, RunTimeChanged); }

void ParentsWithChildDownloadsSummInfoManager::reset(Mode mode)
{
    QList<qint64> changed;
    {
        auto infosLock = m_infosKeeper->readLock();
        auto runTimeLock = m_runTimeInfosKeeper->readLock();
        QWriteLocker locker(&m_lock);
        QList<qint64> ids;
        m_infosKeeper->forEachInfoNoLock([&](qint64 id, const auto& info, const auto&) {
            if (isConcernedNoLock(id, info.data()))
                ids.append(id);
        });
        m_infosKeeper->sortIds(ids);
        changed = updatePass(ids, mode, runTimeLock);
    }
    announce(changed);
}

// The entry is checked first: a former parent whose record is gone, or lists no children any more,
// still needs a pass to have its entry dropped. Otherwise a parent id other than -1 or a non-empty
// child list is enough.
bool ParentsWithChildDownloadsSummInfoManager::isConcernedNoLock(qint64 id,
                                                                  const AbstractDownloadPersistentInfo* info) const
{
    return m_entries.contains(id)
           || (info && (info->parentDownloadId != -1 || !info->rarelySet->childrenDownloadsIds.isEmpty()));
}

bool ParentsWithChildDownloadsSummInfoManager::concernsAny(const QList<qint64>& ids) const
{
    const auto infosLock = m_infosKeeper->readLock();
    QReadLocker locker(&m_lock);
    for (qint64 id : ids) {
        if (isConcernedNoLock(id, m_infosKeeper->findNoLock(id)))
            return true;
    }
    return false;
}

void ParentsWithChildDownloadsSummInfoManager::update(const QList<qint64>& ids, Mode mode)
{
    // Tested under read locks alone, so a change that concerns nothing here does not hold up
    // readers. concernsAny releases its locks on return; the own lock is non-recursive and could
    // not be taken for writing while still held for reading.
    if (!concernsAny(ids))
        return;
    QList<qint64> changed;
    {
        auto infosLock = m_infosKeeper->readLock();
        auto runTimeLock = m_runTimeInfosKeeper->readLock();
        QWriteLocker locker(&m_lock);
        // The ids and all their ancestors, each once. A damaged table may give
        // parents a cycle: the walk stops at an id it has reached before.
        QSet<qint64> reached;
        QList<qint64> all;
        for (qint64 id : ids) {
            // One concerned id lets the whole list in, so each is tested again.
            if (!isConcernedNoLock(id, m_infosKeeper->findNoLock(id)))
                continue;
            // With 7 and 9 both children of 4, and 4 without a parent, the walk from 7 appends 7
            // and 4, and the walk from 9 appends 9 and stops at 4.
            while (id != -1 && !reached.contains(id)) {
                reached.insert(id);
                // Appended before its record is looked up, so an id whose record has vanished
                // still reaches updatePass, which drops its entry.
                all.append(id);
                const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(id);
                if (!info)
                    break;
                id = info->parentDownloadId;
            }
        }
        m_infosKeeper->sortIds(all);
        changed = updatePass(all, mode, runTimeLock);
    }
    announce(changed);
}

// Only the removed downloads' own entries go. The entry of a parent that listed them follows that
// parent's record, in updatePass.
void ParentsWithChildDownloadsSummInfoManager::remove(const QList<qint64>& ids)
{
    QList<qint64> changed;
    {
        QWriteLocker locker(&m_lock);
        for (qint64 id : ids) {
            if (m_entries.remove(id))
                changed.append(id);
        }
    }
    announce(changed);
}

// Returns the parents whose summary was recomputed and the former parents whose entry was dropped.
// Take 9 under 7 under 4, with ids in the order 9, 7, 4: 9 has no children, so its summary is
// written into 7's entry, which turns dirty; 7 is refolded and written into 4's entry; 4 is
// refolded. The result is 7 and 4, without 9.
QList<qint64> ParentsWithChildDownloadsSummInfoManager::updatePass(const QList<qint64>& ids, Mode mode,
                                                                   const QtReadLock& runTimeLock)
{
    QList<qint64> changed;
    // The records in place, under the keeper's read lock the callers hold: a
    // reference to each costs two atomic counts over every download.
    for (qint64 id : ids) {
        const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(id);
        if (info && !info->rarelySet->childrenDownloadsIds.isEmpty()) {
            // Creates the entry on first sight. Its empty childrenIds then differs from the
            // record's non-empty list, so a new entry is always built and folded in the same pass.
            Entry& entry = m_entries[id];
            if (updateMember(entry.own, id, mode, info, runTimeLock))
                entry.dirty = true;
            if (entry.childrenIds != info->rarelySet->childrenDownloadsIds) {
                rebuildChildren(entry, info->rarelySet->childrenDownloadsIds, runTimeLock);
                entry.dirty = true;
            }
            // The flag may also have been set earlier in this pass, by a child that wrote its
            // summary here.
            if (!entry.dirty)
                continue;
            recomputeAggregate(entry);
            // Copied out before the parent's entry is touched: both live in one hash.
            const AbstractDownloadSummInfo aggregate = entry.aggregate;
            // A parent that has no entry yet gives null. If its turn comes later in the pass,
            // rebuildChildren picks up this aggregate.
            if (Entry* parentEntry = parentEntryListing(id, *info)) {
                for (auto it = parentEntry->childPositions.constFind(id);
                     it != parentEntry->childPositions.cend() && it.key() == id; ++it)
                    parentEntry->children.set(it.value(), aggregate);
                parentEntry->dirty = true;
            }
            changed.append(id);
            continue;
        }
        if (m_entries.remove(id))
            changed.append(id); // no longer a parent
        if (!info)
            continue;
        Entry* parentEntry = parentEntryListing(id, *info);
        if (!parentEntry)
            continue;
        auto it = parentEntry->childPositions.constFind(id);
        // No test for the end is needed: parentEntryListing returned an entry, so the id has a
        // position in it.
        AbstractDownloadSummInfo summ = parentEntry->children.at(it.value());
        // An unchanged summary ends the climb here, and the parent is not refolded on its account.
        if (!updateMember(summ, id, mode, info, runTimeLock))
            continue;
        parentEntry->dirty = true;
        // A repeated id in the list holds the same summary in every place.
        for (; it != parentEntry->childPositions.cend() && it.key() == id; ++it)
            parentEntry->children.set(it.value(), summ);
    }
    return changed;
}

// Refreshes the parts of a summary that the mode names and tells whether anything differed. The
// modes are plain values, PersistentChanged being 0, so they are compared and not tested as bits.
// A null info is looked up here; if there is no record, the persistent part stays as it was.
bool ParentsWithChildDownloadsSummInfoManager::updateMember(AbstractDownloadSummInfo& summ, qint64 id, Mode mode,
                                                            const AbstractDownloadPersistentInfo* info,
                                                            const QtReadLock& runTimeLock) const
{
    bool changed = false;
    if (mode == PersistentChanged || mode == BothChanged) {
        if (!info)
            info = m_infosKeeper->findNoLock(id);
        if (info)
            changed |= summ.updateByPersistentInfo(*info);
    }
    if (mode == RunTimeChanged || mode == BothChanged)
        changed |= summ.updateByRunTimeInfo(m_runTimeInfosKeeper->infoNoLock(id, runTimeLock));
    return changed;
}

// Builds the child summaries and their positions from nothing. For the list 7, 9, 7 the positions
// are 0 and 2 for 7, and 1 for 9. The entry is a reference into m_entries, so nothing may be
// inserted into that hash meanwhile; the lookup below cannot insert.
void ParentsWithChildDownloadsSummInfoManager::rebuildChildren(Entry& entry, const QList<qint64>& childrenIds,
                                                               const QtReadLock& runTimeLock) const
{
    entry.childrenIds = childrenIds;
    QList<AbstractDownloadSummInfo> summaries;
    summaries.reserve(childrenIds.size());
    entry.childPositions.clear();
    for (qsizetype i = 0; i < childrenIds.size(); ++i) {
        const qint64 childId = childrenIds[i];
        entry.childPositions.insert(childId, i);
        const auto childEntry = m_entries.constFind(childId);
        if (childEntry != m_entries.cend()) {
            // A child that is itself a parent counts with its whole subtree.
            summaries.append(childEntry->aggregate);
        } else {
            AbstractDownloadSummInfo summ;
            // A fresh summary holds nothing yet, so both parts are read whatever mode the pass
            // runs in.
            updateMember(summ, childId, BothChanged, nullptr, runTimeLock);
            summaries.append(summ);
        }
    }
    entry.children.reset(summaries);
}

void ParentsWithChildDownloadsSummInfoManager::recomputeAggregate(Entry& entry)
{
    using Summ = AbstractDownloadSummInfo;
    // The parent's own record decides whether children may raise its start flags.
    quint64 keep = 0;
    if (!entry.own.finished) {
        // An unfinished parent with autoStartUnfinished set and startedUnfinished clear passes
        // only KeepStartedUnfinished; a finished one passes 0.
        if (!entry.own.autoStartUnfinished)
            keep |= Summ::KeepAutoStartUnfinished;
        if (!entry.own.startedUnfinished)
            keep |= Summ::KeepStartedUnfinished;
    }
    // Starting again from the own summary keeps the children of an earlier fold from being counted
    // twice.
    entry.aggregate = entry.own;
    entry.aggregate.clearOtherStateFlags();
    entry.children.foldOnto(entry.aggregate, keep);
    entry.dirty = false;
}

// The pointer leads into m_entries and holds only until that hash next gains or loses an entry.
ParentsWithChildDownloadsSummInfoManager::Entry*
ParentsWithChildDownloadsSummInfoManager::parentEntryListing(qint64 id, const AbstractDownloadPersistentInfo& info)
{
    if (info.parentDownloadId == -1)
        return nullptr;
    const auto it = m_entries.find(info.parentDownloadId);
    if (it == m_entries.end() || !it->childPositions.contains(id))
        return nullptr;
    return &it.value();
}

void ParentsWithChildDownloadsSummInfoManager::announce(const QList<qint64>& ids)
{
    if (!ids.isEmpty())
        emit parentSummInfoChanged(ids);
}
