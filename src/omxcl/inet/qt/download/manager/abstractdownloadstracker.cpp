/*
 * Sorts the ids of downloads into sets by state (finished, running, failed, startable and so on)
 * and tells listeners which sets moved. The keepers' signals bring ids; forEachState() reads their
 * records into short-lived states, and the handlers compare those with what the sets hold, move
 * the ids and note every move in a ChangedStates. publish() then hands these notes to
 * processChangedStates(), which emits the signals. m_mutex guards the sets, and the notes are
 * published after it is released, so listeners find the sets already updated and may read them.
 */
#include "inet/qt/download/manager/abstractdownloadstracker.h"

#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <QVarLengthArray>
#include <limits>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Tested against the persistent record's flags, not those of the run-time record.
constexpr quint64 PostFinishedTasksDisabledBit = 0x10000;
// Compared with the resume support of both the record and a parent's summary.
constexpr int ResumeSupportAbsent = 2;

// Code 0 means no error. Code 4 is left out in the category GenericError alone; the same code in
// another category counts.
bool countsAsError(const AbstractError& error)
{
    return error.code != 0 && !(error.code == 4 && error.category == "GenericError");
}

// Makes membership of `id` in `set` equal `wanted`; true when it changed.
bool setMembership(QSet<qint64>& set, qint64 id, bool wanted)
{
    // The lookup comes before any write because a QSet that shares its storage with a copy is
    // duplicated by a change, even one without effect.
    if (wanted == set.contains(id))
        return false;
    if (wanted)
        set.insert(id);
    else
        set.remove(id);
    return true;
}

// The flag is raised but not lowered, so one flag can gather the moves of a whole batch of ids.
void insertOrNote(QSet<qint64>& set, qint64 id, bool wanted, bool& flag)
{
    if (setMembership(set, id, wanted))
        flag = true;
}

// The set of `subset`, ids of `all` in its order, whose set is `allSet`. A
// reset of 100,000 downloads put each into five or six sets one by one; the
// largest of them mostly hold every download (one module) or most of them.
QSet<qint64> subsetOfAll(const QList<qint64>& subset, const QList<qint64>& all, const QSet<qint64>& allSet)
{
    // Shared until either changes.
    if (subset.size() == all.size())
        return allSet;
    // Two ways to build the set, chosen by the fewer changes. Of 100 ids, a subset of 80 is a copy
    // with 20 removals, while one of 50 or fewer is filled by insertion.
    QSet<qint64> set;
    if (subset.size() > all.size() / 2) {
        // A copy of the set's storage takes no hashing: the fewer others go.
        set = allSet;
        // Walks both lists in step. With `all` 1, 2, 3, 4 and `subset` 1, 3, 4, id 1 matches, 2
        // does not and is removed, then 3 and 4 match. A subset in another order would lose ids
        // here.
        qsizetype next = 0;
        for (qint64 id : all) {
            if (next < subset.size() && subset.at(next) == id)
                ++next;
            else
                set.remove(id);
        }
        return set;
    }
    set.reserve(subset.size());
    for (qint64 id : subset)
        set.insert(id);
    return set;
}

// The bits of a download's state that the sets are made from.
enum AppliedBit : quint32 {
    // The state bits and AppliedUnknown fit into the 16 bits that appliedStateOf() narrows to.
    // AppliedModuleMoved lies above them and occurs only in the masks that movedSinceApplied()
    // returns.
    AppliedRunning = 0x1,
    AppliedHasParent = 0x2,
    AppliedFinished = 0x4,
    AppliedAutoStart = 0x8,
    AppliedPostFinishedTasks = 0x10,
    AppliedPostFinishedTasksDisabled = 0x20,
    AppliedError = 0x40,
    AppliedNoResumeSupport = 0x80,
    AppliedDownloading = 0x100,
    AppliedMergingFiles = 0x200,
    AppliedMissingAllFiles = 0x400,
    AppliedStartedNoError = 0x800,
    AppliedLocked = 0x1000,
    // The sets may hold what no state gives: the next change sets each.
    AppliedUnknown = 0x8000,
    // Not a state bit: the module differs from the one the sets hold.
    AppliedModuleMoved = 0x10000,
};

} // namespace

// What the sets need to know of one download, copied from its persistent record, its run-time
// record and, for a parent, its summary, so that it can be used after their locks are released.
// The defaults describe a download without records.
struct AbstractDownloadsTracker::DownloadState
{
    bool known = false;
    // Set together with `known`; the other fields then keep their defaults, since reading stops
    // there.
    bool excluded = false;
    bool hasParent = false;
    bool finished = false;
    bool hasError = false;
    bool hasPostFinishedTasks = false;
    bool postFinishedTasksDisabled = false;
    bool noResumeSupport = false;
    QString moduleUid;
    bool startedNoError = false;
    bool running = false;
    bool downloading = false;
    bool mergingFiles = false;
    bool missingAllFiles = false;
    bool autoStart = false;
    QString lockReason;

    bool tracked() const { return known && !excluded; }
    // A running download is not failed yet; it is once it shows it stopped.
    bool failed() const { return hasError && !running; }
    // An unfinished download can be either started or stopped by the user, never both; a finished
    // one neither. One that is not running but has startedNoError set counts as stoppable.
    bool canBeStartedByUser() const { return !finished && !running && !startedNoError; }
    bool canBeStoppedByUser() const { return !finished && (running || startedNoError); }
};

// Connects to the sources first and then takes in what they already hold. The summary source may
// be null; parents are then judged by their own records.
AbstractDownloadsTracker::AbstractDownloadsTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                   QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                                   QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
                                                   ExcludeFn excludeFn, QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfosKeeper(std::move(runTimeInfosKeeper)),
      m_summInfoManager(std::move(summInfoManager)),
      m_excludeFn(std::move(excludeFn)),
      m_delayedCallStarter([](int delayMs, QObject* context, std::function<void()> call) {
          // The default way to delay a call; the context object cancels it when the tracker is
          // destroyed first.
          QTimer::singleShot(delayMs, context, std::move(call));
      })
{
    qRegisterMetaType<ChangedStates>("AbstractDownloadsTracker::ChangedStates");

    auto* infos = m_infosKeeper.data();
    connect(infos, &AbstractDownloadsInfosKeeper::reseted, this, &AbstractDownloadsTracker::onInfosReseted);
    connect(infos, &AbstractDownloadsInfosKeeper::added, this, &AbstractDownloadsTracker::onInfosAdded);
    connect(infos, &AbstractDownloadsInfosKeeper::changed, this, &AbstractDownloadsTracker::onInfosChanged);
    connect(infos, &AbstractDownloadsInfosKeeper::removed, this, &AbstractDownloadsTracker::onInfosRemoved);
    auto* runTime = m_runTimeInfosKeeper.data();
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::reseted, this, &AbstractDownloadsTracker::onInfosReseted);
    // A new run-time record is not a new download, so it goes through the handler for changes, as
    // does its removal, after which the download reads as not running.
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::added, this, &AbstractDownloadsTracker::onInfosChanged);
    // Of the flags it reads only these two; a change of others moves no state.
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            [this](const QList<qint64>& ids, quint64 movedFlags, bool otherFieldsMoved) {
                constexpr quint64 read =
                    AbstractDownloadRunTimeInfo::FlagMissingFiles | AbstractDownloadRunTimeInfo::FlagAutoStartAllowed;
                if (otherFieldsMoved || (movedFlags & read)) {
                    ++m_runTimeChangesTaken;
                    onInfosChanged(ids);
                }
            });
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::removed, this, &AbstractDownloadsTracker::onInfosChanged);
    if (m_summInfoManager) {
        connect(m_summInfoManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &AbstractDownloadsTracker::onInfosChanged);
    }

    // Signals raised by this reset come before anyone could connect to the new object: its users
    // have to read the sets once themselves.
    if (!m_infosKeeper->isEmpty() || !m_runTimeInfosKeeper->isEmpty())
        onInfosReseted();
}

AbstractDownloadsTracker::~AbstractDownloadsTracker() = default;

// The starter has to be callable, because processChangedStates() invokes it without a check.
void AbstractDownloadsTracker::setDelayedCallStarter(DelayedCallStarter starter)
{
    m_delayedCallStarter = std::move(starter);
}

// Readers in other threads keep what they get past the lock.
#define VLT_TRACKER_COPY(expr) \
    QMutexLocker locker(&m_mutex); \
    return qtUnsharedCopy(expr)

QSet<qint64> AbstractDownloadsTracker::allIds() const { VLT_TRACKER_COPY(m_allIds); }
QSet<qint64> AbstractDownloadsTracker::idsWithNoParent() const { VLT_TRACKER_COPY(m_idsWithNoParent); }
QSet<qint64> AbstractDownloadsTracker::finishedIds() const { VLT_TRACKER_COPY(m_finishedIds); }
QSet<qint64> AbstractDownloadsTracker::nonFinishedIds() const { VLT_TRACKER_COPY(m_nonFinishedIds); }
QSet<qint64> AbstractDownloadsTracker::nonFinishedIdsWithAutoStart() const
{
    VLT_TRACKER_COPY(m_nonFinishedIdsWithAutoStart);
}
bool AbstractDownloadsTracker::isNonFinishedIdsWithAutoStartEmpty() const
{
    // The expression is evaluated under the lock, so the set itself need not be copied for a yes
    // or no.
    VLT_TRACKER_COPY(m_nonFinishedIdsWithAutoStart.isEmpty());
}
QSet<qint64> AbstractDownloadsTracker::runningIds() const { VLT_TRACKER_COPY(m_runningIds); }
bool AbstractDownloadsTracker::isRunningDownload(qint64 id) const { VLT_TRACKER_COPY(m_runningIds.contains(id)); }
bool AbstractDownloadsTracker::isNonFinishedDownload(qint64 id) const
{
    VLT_TRACKER_COPY(m_nonFinishedIds.contains(id));
}
bool AbstractDownloadsTracker::isDownloadsRunning() const { VLT_TRACKER_COPY(m_downloadsRunning); }
bool AbstractDownloadsTracker::isNonFinishedDownloadsRunning() const
{
    VLT_TRACKER_COPY(m_nonFinishedDownloadsRunning);
}
// The time of the last start seen. It stays after the download stops and goes when the download is
// removed; without one the result is an invalid QDateTime.
QDateTime AbstractDownloadsTracker::runningSince(qint64 id) const { VLT_TRACKER_COPY(m_runningSince.value(id)); }
QSet<qint64> AbstractDownloadsTracker::failedIds() const { VLT_TRACKER_COPY(m_failedIds); }
QSet<qint64> AbstractDownloadsTracker::hasPostFinishedTasksIds() const { VLT_TRACKER_COPY(m_hasPostFinishedTasksIds); }
QSet<qint64> AbstractDownloadsTracker::finishedIdsWithPostFinishedTasks() const
{
    // intersect() changes the set it is called on, so it works on a temporary copy and the member
    // set keeps its ids.
    VLT_TRACKER_COPY(QSet<qint64>(m_hasPostFinishedTasksIds).intersect(m_finishedIds));
}
QSet<qint64> AbstractDownloadsTracker::finishedIdsWithPostFinishedTasksDisabled() const
{
    VLT_TRACKER_COPY(QSet<qint64>(m_postFinishedTasksDisabledIds).intersect(m_finishedIds));
}
// Ids grouped by the text of their lock reason. A reason whose last id is gone has no key.
QHash<QString, QSet<qint64>> AbstractDownloadsTracker::runningTasksIds() const { VLT_TRACKER_COPY(m_idsByLockReason); }
QSet<qint64> AbstractDownloadsTracker::noResumeSupportIds() const { VLT_TRACKER_COPY(m_noResumeSupportIds); }
QSet<qint64> AbstractDownloadsTracker::downloadingIdsWithNoResumeSupport() const
{
    VLT_TRACKER_COPY(QSet<qint64>(m_noResumeSupportIds).intersect(m_downloadingIds).intersect(m_nonFinishedIds));
}
QSet<qint64> AbstractDownloadsTracker::runningIdsWithNoResumeSupport() const
{
    VLT_TRACKER_COPY(QSet<qint64>(m_noResumeSupportIds).intersect(m_runningIds));
}
QSet<qint64> AbstractDownloadsTracker::mergingFilesIds() const { VLT_TRACKER_COPY(m_mergingFilesIds); }
QSet<qint64> AbstractDownloadsTracker::missingAllFilesIds() const { VLT_TRACKER_COPY(m_missingAllFilesIds); }
// Turns the map from module to ids round. The result is unambiguous because an id is in the set of
// one module at most.
QHash<qint64, QString> AbstractDownloadsTracker::moduleUidById() const
{
    QMutexLocker locker(&m_mutex);
    QHash<qint64, QString> byId;
    for (auto it = m_idsByModuleUid.cbegin(); it != m_idsByModuleUid.cend(); ++it) {
        for (qint64 id : *it)
            byId.insert(id, it.key());
    }
    return byId;
}
QHash<QString, QSet<qint64>> AbstractDownloadsTracker::moduleUidIds() const { VLT_TRACKER_COPY(m_idsByModuleUid); }
// Lends the map itself instead of a copy. `read` runs under the mutex, so it should be short and
// must not keep the reference after it returns.
void AbstractDownloadsTracker::readModuleUidIds(
    const std::function<void(const QHash<QString, QSet<qint64>>&)>& read) const
{
    QMutexLocker locker(&m_mutex);
    read(m_idsByModuleUid);
}
// Lends several sets under one lock, so that they agree with each other; with separate getters a
// change could fall between two calls. The view refers to the members and ends with the call.
void AbstractDownloadsTracker::readIdSets(const std::function<void(const IdSetsView&)>& read) const
{
    QMutexLocker locker(&m_mutex);
    read(IdSetsView{m_allIds, m_idsWithNoParent, m_finishedIds, m_nonFinishedIds, m_runningIds, m_failedIds,
                    m_hasPostFinishedTasksIds, m_postFinishedTasksDisabledIds, m_missingAllFilesIds,
                    m_canBeStartedByUserIds, m_canBeStoppedByUserIds});
}
// The answer has one uid for each id, in the same order, and an empty string for an id that no
// module holds. Each id costs a walk over the modules, not over the downloads.
QList<QString> AbstractDownloadsTracker::moduleUidsOf(const QList<qint64>& ids) const
{
    QList<QString> uids;
    uids.reserve(ids.size());
    QMutexLocker locker(&m_mutex);
    for (qint64 id : ids) {
        QString uid;
        for (auto it = m_idsByModuleUid.cbegin(); it != m_idsByModuleUid.cend(); ++it) {
            if (it->contains(id)) {
                uid = it.key();
                break;
            }
        }
        uids.append(uid);
    }
    return uids;
}
QSet<qint64> AbstractDownloadsTracker::canBeStartedByUserIds() const { VLT_TRACKER_COPY(m_canBeStartedByUserIds); }
QSet<qint64> AbstractDownloadsTracker::canBeStoppedByUserIds() const { VLT_TRACKER_COPY(m_canBeStoppedByUserIds); }

#undef VLT_TRACKER_COPY

// Reads the state of each id and passes it to `visit` in the order of `ids`. Ids without a record
// are passed as well, so visitors check tracked() first. The handlers call this with m_mutex held:
// a keeper's lock is taken inside it, and the keepers' two locks are taken one after the other,
// not nested.
template <typename Visit>
void AbstractDownloadsTracker::forEachState(const QList<qint64>& ids, Visit visit) const
{
    // Small enough that a writer waits for one chunk at most.
    constexpr qsizetype ChunkSize = 512;
    // Most changes name one download: their states stay on the stack.
    QVarLengthArray<DownloadState, 4> states;
    QVarLengthArray<char, 4> isParent;
    for (qsizetype from = 0; from < ids.size(); from += ChunkSize) {
        // The last chunk takes the rest: 1300 ids are read as 512, 512 and 276.
        const qsizetype count = std::min(ChunkSize, ids.size() - from);
        // Emptied before the resize so that every state starts from its defaults; otherwise the
        // second chunk would inherit flags of the first wherever a record is missing.
        states.clear();
        states.resize(count);
        isParent.resize(count);
        std::fill(isParent.begin(), isParent.end(), char(0));
        {
            // The record pointers are good only under this lock, so all that is needed is copied
            // into the state.
            const auto lock = m_infosKeeper->readLock();
            for (qsizetype i = 0; i < count; ++i) {
                const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(ids.at(from + i));
                if (!info)
                    continue;
                DownloadState& s = states[size_t(i)];
                s.known = true;
                // The predicate runs under both m_mutex and the keeper's lock, so it has to be
                // quick and must not call back into either object.
                if (m_excludeFn && m_excludeFn(*info)) {
                    s.excluded = true;
                    continue;
                }
                s.hasParent = info->parentDownloadId != -1;
                s.finished = info->isFinishedFinalDownload();
                s.hasError = countsAsError(info->lastError);
                s.hasPostFinishedTasks = info->hasPostFinishedTasks();
                // Disabled counts only together with tasks, which keeps the set of disabled ids
                // within the set of ids that have tasks.
                s.postFinishedTasksDisabled = s.hasPostFinishedTasks && (info->flags & PostFinishedTasksDisabledBit);
                s.noResumeSupport = info->resumeSupport == ResumeSupportAbsent;
                s.moduleUid = info->moduleUid;
                s.startedNoError =
                    (info->flags & AbstractDownloadPersistentInfo::FlagFinishedWithNoError) && !info->hasError();
                isParent[size_t(i)] = !info->rarelySet->childrenDownloadsIds.isEmpty();
            }
        }
        {
            // The second pass adds the run-time part. A download without such a record keeps the
            // defaults: not running, no automatic start, no lock reason.
            const auto lock = m_runTimeInfosKeeper->readLock();
            for (qsizetype i = 0; i < count; ++i) {
                DownloadState& s = states[size_t(i)];
                if (!s.tracked())
                    continue;
                const AbstractDownloadRunTimeInfo* rt = m_runTimeInfosKeeper->findNoLock(ids.at(from + i), lock);
                if (!rt)
                    continue;
                s.running = rt->live->running;
                // Tasks count only while the download runs; the flags below are taken whether it
                // runs or not.
                s.downloading = s.running && (rt->live->tasks & AdtTransfer);
                s.mergingFiles = s.running && (rt->live->tasks & AdtProduceOutputFile);
                s.missingAllFiles = rt->flags & AbstractDownloadRunTimeInfo::FlagMissingFiles;
                s.autoStart = rt->flags & AbstractDownloadRunTimeInfo::FlagAutoStartAllowed;
                s.lockReason = rt->lockReason;
            }
        }
        // The third pass holds neither keeper's lock while it asks the summary source and calls
        // the visitor.
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 id = ids.at(from + i);
            DownloadState& s = states[size_t(i)];
            // A parent's state is mostly that of its children.
            if (s.tracked() && isParent[size_t(i)] && m_summInfoManager && m_summInfoManager->hasSummInfo(id)) {
                const AbstractDownloadSummInfo summ = m_summInfoManager->summInfo(id);
                // The summary can only withdraw the automatic start, not grant it to a parent
                // whose own record lacks it.
                if (!summ.startFlag(false))
                    s.autoStart = false;
                // An unfinished summary overrules the parent's own finished state, but a finished
                // one does not make the parent finished. The summary's error is looked at only
                // when the parent has none itself.
                if (!summ.finished) {
                    s.finished = false;
                    if (!s.hasError)
                        s.hasError = countsAsError(summ.error);
                }
                // From here on the summary only raises flags: what the parent's own records
                // already show is kept.
                if (summ.live->running)
                    s.running = true;
                if (summ.allFilesMissing)
                    s.missingAllFiles = true;
                if (summ.resumeSupport == ResumeSupportAbsent)
                    s.noResumeSupport = true;
                if (summ.live->tasks & AdtTransfer)
                    s.downloading = true;
                if (summ.live->tasks & AdtProduceOutputFile)
                    s.mergingFiles = true;
            }
            visit(id, s);
        }
    }
}

// Takes an id out of both lock maps, which have to change together: one gives the reason by id,
// the other the ids by reason. Without a stored reason nothing is noted.
void AbstractDownloadsTracker::dropLockReason(qint64 id, ChangedStates& c)
{
    const QString old = m_lockReasonById.take(id);
    if (old.isEmpty())
        return;
    c.lockedChanged = true;
    auto it = m_idsByLockReason.find(old);
    if (it != m_idsByLockReason.end()) {
        it->remove(id);
        // An emptied group is erased, so that the keys of the map are the reasons in force.
        if (it->isEmpty())
            m_idsByLockReason.erase(it);
    }
}

// Returns at the first hit, as an id has one module. An emptied module keeps its key until the
// next reset.
bool AbstractDownloadsTracker::dropModuleUid(qint64 id)
{
    // Looked up before the removal: a set's remove copies it when a reader
    // holds it, even for an id it lacks.
    for (auto it = m_idsByModuleUid.cbegin(); it != m_idsByModuleUid.cend(); ++it) {
        if (it->contains(id)) {
            // The key is copied because the writable access on the next line may detach the map
            // from a reader's copy, after which `it` points into the old one.
            const QString uid = it.key();
            m_idsByModuleUid[uid].remove(id);
            return true;
        }
    }
    return false;
}

// Packs a state into one small value so that the next change can be compared without looking into
// every set. The module is kept as its index in m_appliedModuleUids, which grows by each new uid.
// The result lacks AppliedUnknown, so storing it makes the download's state known again.
AbstractDownloadsTracker::AppliedState AbstractDownloadsTracker::appliedStateOf(const DownloadState& s)
{
    AppliedState a;
    a.bits = quint16((s.running ? AppliedRunning : 0) | (s.hasParent ? AppliedHasParent : 0)
                     | (s.finished ? AppliedFinished : 0) | (s.autoStart ? AppliedAutoStart : 0)
                     | (s.hasPostFinishedTasks ? AppliedPostFinishedTasks : 0)
                     | (s.postFinishedTasksDisabled ? AppliedPostFinishedTasksDisabled : 0)
                     | (s.hasError ? AppliedError : 0) | (s.noResumeSupport ? AppliedNoResumeSupport : 0)
                     | (s.downloading ? AppliedDownloading : 0) | (s.mergingFiles ? AppliedMergingFiles : 0)
                     | (s.missingAllFiles ? AppliedMissingAllFiles : 0) | (s.startedNoError ? AppliedStartedNoError : 0)
                     | (s.lockReason.isEmpty() ? 0 : AppliedLocked));
    // A few modules: the last one is mostly the one asked for.
    for (qsizetype i = m_appliedModuleUids.size() - 1; i >= 0; --i) {
        if (m_appliedModuleUids.at(i) == s.moduleUid) {
            a.moduleIndex = qint16(i);
            return a;
        }
    }
    // Indexes run from 0 to 32766 and so fit a qint16. Beyond that no index is assigned, and
    // movedSinceApplied() takes a negative one as a reason to look at everything.
    if (m_appliedModuleUids.size() < std::numeric_limits<qint16>::max()) {
        a.moduleIndex = qint16(m_appliedModuleUids.size());
        m_appliedModuleUids.append(s.moduleUid);
    }
    return a;
}

// Gives a mask of the bits that differ from the state the sets were last made from. A running
// download with automatic start (0x1 and 0x8, so 0x9) that becomes finished and stops (0x4) gives
// 0x9 ^ 0x4 = 0xD: all three moved. With no reliable earlier state every bit is set, so that every
// set is checked.
quint32 AbstractDownloadsTracker::movedSinceApplied(qint64 id, const AppliedState& next) const
{
    const AppliedState* applied = m_applied.find(id);
    if (!applied || (applied->bits & AppliedUnknown) || applied->moduleIndex < 0 || next.moduleIndex < 0)
        return ~0u;
    return quint32(applied->bits ^ next.bits) | (applied->moduleIndex != next.moduleIndex ? AppliedModuleMoved : 0);
}

// An id without an applied state needs no mark, as movedSinceApplied() already reports everything
// for it.
void AbstractDownloadsTracker::forgetApplied(qint64 id)
{
    if (AppliedState* applied = m_applied.find(id))
        applied->bits |= AppliedUnknown;
}

// The part that additions and changes share. `moved` limits the work to sets whose inputs differ;
// the membership checks inside keep a set bit without real effect from being reported.
void AbstractDownloadsTracker::applyCommonStep(qint64 id, const DownloadState& s, ChangedStates& c, quint32 moved)
{
    if (s.lockReason.isEmpty()) {
        if (moved & AppliedLocked)
            dropLockReason(id, c);
    } else if (s.lockReason != m_lockReasonById.value(id)) {
        // The old reason goes first, or the id would stay in two groups.
        dropLockReason(id, c);
        m_lockReasonById.insert(id, s.lockReason);
        m_idsByLockReason[s.lockReason].insert(id);
        c.lockedChanged = true;
    }

    if (moved & AppliedModuleMoved) {
        // Looked up without operator[], which would create the key, and compared first, because a
        // full mask also arrives for downloads whose module is the same.
        const auto current = m_idsByModuleUid.constFind(s.moduleUid);
        if (current == m_idsByModuleUid.cend() || !current->contains(id)) {
            dropModuleUid(id);
            m_idsByModuleUid[s.moduleUid].insert(id);
            c.moduleUidChanged = true;
            c.moduleUidChangedIds.append(id);
        }
    }

    if (moved & AppliedHasParent)
        insertOrNote(m_idsWithNoParent, id, !s.hasParent, c.noParentCountChanged);

    // A download with an error that still runs is not failed; it joins the set when it stops and
    // leaves it when it runs again or the error goes. Whether it is finished only decides which
    // list reports it.
    if (moved & (AppliedError | AppliedRunning | AppliedFinished)) {
        const bool failed = s.failed();
        if (failed && !m_failedIds.contains(id)) {
            m_failedIds.insert(id);
            c.failedChanged = true;
            (s.finished ? c.finishedFailedIds : c.newlyFailedIds).append(id);
        } else if (!failed && m_failedIds.remove(id)) {
            c.failedChanged = true;
        }
    }

    if (moved & AppliedNoResumeSupport)
        insertOrNote(m_noResumeSupportIds, id, s.noResumeSupport, c.noResumeSupportChanged);
    if (moved & AppliedDownloading)
        insertOrNote(m_downloadingIds, id, s.downloading, c.downloadingChanged);
    if (moved & AppliedMergingFiles)
        insertOrNote(m_mergingFilesIds, id, s.mergingFiles, c.mergingFilesChanged);
    if (moved & AppliedMissingAllFiles)
        insertOrNote(m_missingAllFilesIds, id, s.missingAllFiles, c.missingAllFilesChanged);
    // Both sets depend on the same three bits and are set together: a plain stop moves the id from
    // stoppable to startable.
    if (moved & (AppliedFinished | AppliedRunning | AppliedStartedNoError)) {
        insertOrNote(m_canBeStartedByUserIds, id, s.canBeStartedByUser(), c.canBeStartedChanged);
        insertOrNote(m_canBeStoppedByUserIds, id, s.canBeStoppedByUser(), c.canBeStoppedChanged);
    }
}

// Collects the members of each set as lists during a reset. They follow the order of `all`, which
// subsetOfAll() relies on.
struct AbstractDownloadsTracker::ResetIds
{
    QList<qint64> all, running, noParent, finished, nonFinished, autoStart, postTasks, postTasksDisabled, failed,
        noResume, downloading, merging, missing, startable, stoppable;
    QHash<QString, QList<qint64>> byModule;
    // The list of the module last seen: the downloads of a run mostly share one.
    QList<qint64>* moduleIds = nullptr;
    QString moduleUid;
};

// The counterpart of applyCommonStep() for a reset. The sets are empty then, so there is nothing
// to remove or compare: it only collects, and leaves the sets without a branch here to
// onInfosReseted().
void AbstractDownloadsTracker::applyResetStep(qint64 id, const DownloadState& s, ChangedStates& c, ResetIds& r)
{
    if (!s.lockReason.isEmpty()) {
        m_lockReasonById.insert(id, s.lockReason);
        m_idsByLockReason[s.lockReason].insert(id);
        c.lockedChanged = true;
    }
    // A new key may move the others' values: the list is found again then.
    if (!r.moduleIds || s.moduleUid != r.moduleUid) {
        r.moduleUid = s.moduleUid;
        r.moduleIds = &r.byModule[r.moduleUid];
    }
    r.moduleIds->append(id);
    c.moduleUidChanged = true;
    c.moduleUidChangedIds.append(id);
    if (s.failed()) {
        r.failed.append(id);
        c.failedChanged = true;
        (s.finished ? c.finishedFailedIds : c.newlyFailedIds).append(id);
    }
    // Appends and raises the flag for a member and does nothing for others, so a flag stays down
    // when no download has the state.
    const auto note = [id](QList<qint64>& list, bool member, bool& changed) {
        if (member) {
            list.append(id);
            changed = true;
        }
    };
    note(r.noResume, s.noResumeSupport, c.noResumeSupportChanged);
    note(r.downloading, s.downloading, c.downloadingChanged);
    note(r.merging, s.mergingFiles, c.mergingFilesChanged);
    note(r.missing, s.missingAllFiles, c.missingAllFilesChanged);
    note(r.startable, s.canBeStartedByUser(), c.canBeStartedChanged);
    note(r.stoppable, s.canBeStoppedByUser(), c.canBeStoppedChanged);
}

// Takes in new downloads and records replaced under an id already known, so each branch also
// removes what the opposite state may have left. The running ids are not touched here; they follow
// onInfosChanged() and the reset.
void AbstractDownloadsTracker::onInfosAdded(const QList<qint64>& ids)
{
    ChangedStates c;
    {
        QMutexLocker locker(&m_mutex);
        forEachState(ids, [&](qint64 id, const DownloadState& s) {
            if (!s.tracked())
                return;
            m_allIds.insert(id);
            c.totalCountChanged = true;
            if (s.finished) {
                // An addition that is already finished is listed as newly finished.
                // finishedChanged is not needed beside it, since processChangedStates() tests
                // both.
                c.newlyFinishedIds.append(id);
                m_finishedIds.insert(id);
                // A record replaced under the same id must not stay in both sets.
                if (m_nonFinishedIds.remove(id))
                    c.nonFinishedChanged = true;
                if (m_nonFinishedIdsWithAutoStart.remove(id))
                    c.removedFromAutoStartIds.append(id);
            } else {
                if (setMembership(m_nonFinishedIds, id, true))
                    c.nonFinishedChanged = true;
                if (s.autoStart && setMembership(m_nonFinishedIdsWithAutoStart, id, true))
                    c.addedToAutoStartIds.append(id);
                if (m_finishedIds.remove(id))
                    c.finishedChanged = true;
            }
            // As the finished sets: a record replaced under the same id
            // leaves none of the old one's tasks behind.
            if (s.hasPostFinishedTasks) {
                // The set of disabled ids lies within this one, so the branch below looks at it
                // only if the id was here.
                insertOrNote(m_hasPostFinishedTasksIds, id, true, c.hasPostFinishedTasksChanged);
                insertOrNote(m_postFinishedTasksDisabledIds, id, s.postFinishedTasksDisabled,
                             c.postFinishedTasksDisabledChanged);
            } else if (m_hasPostFinishedTasksIds.remove(id)) {
                c.hasPostFinishedTasksChanged = true;
                if (m_postFinishedTasksDisabledIds.remove(id))
                    c.postFinishedTasksDisabledChanged = true;
            }
            applyCommonStep(id, s, c);
            // A record replaced under the same id may leave sets an addition
            // does not empty: its next change looks at every set again.
            forgetApplied(id);
        });
    }
    publish(c);
}

// Serves changed records, run-time records that come, change or go, and changed parent summaries.
// It works out which bits moved and touches just the sets made from them, so that a progress
// update usually ends at the early return.
void AbstractDownloadsTracker::onInfosChanged(const QList<qint64>& ids)
{
    ChangedStates c;
    {
        QMutexLocker locker(&m_mutex);
        // Downloads no longer known or now excluded stay until removed or reset.
        forEachState(ids, [&](qint64 id, const DownloadState& s) {
            if (!s.tracked())
                return;
            const AppliedState next = appliedStateOf(s);
            // Compared before the new state is stored below; afterwards it would be compared with
            // itself.
            quint32 moved = movedSinceApplied(id, next);
            // One lock reason may follow another: its text is compared.
            if (!s.lockReason.isEmpty())
                moved |= AppliedLocked;
            m_applied.insert(id, next);
            if (!moved)
                return;
            if (!(moved & (AppliedFinished | AppliedAutoStart))) {
                // Neither moved: the finished, unfinished and automatic start sets hold.
            } else if (s.finished) {
                // Reported as newly finished only when it was listed as unfinished, so that a
                // repeated change does not announce it twice. The automatic start set lies within
                // the unfinished one, hence the nested check.
                if (m_nonFinishedIds.remove(id)) {
                    c.nonFinishedChanged = true;
                    if (m_nonFinishedIdsWithAutoStart.remove(id))
                        c.removedFromAutoStartIds.append(id);
                    c.newlyFinishedIds.append(id);
                }
                if (setMembership(m_finishedIds, id, true))
                    c.finishedChanged = true;
            } else {
                if (setMembership(m_nonFinishedIds, id, true))
                    c.nonFinishedChanged = true;
                if (s.autoStart) {
                    if (setMembership(m_nonFinishedIdsWithAutoStart, id, true))
                        c.addedToAutoStartIds.append(id);
                } else if (m_nonFinishedIdsWithAutoStart.remove(id)) {
                    c.removedFromAutoStartIds.append(id);
                }
                if (m_finishedIds.remove(id)) {
                    // Only a download that left the finished set is reported as having become
                    // unfinished; one seen for the first time is not.
                    c.finishedChanged = true;
                    c.becameNonFinishedIds.append(id);
                }
            }
            if (!(moved & AppliedRunning)) {
            } else if (s.running && setMembership(m_runningIds, id, true)) {
                c.startedRunningIds.append(id);
            } else if (!s.running && m_runningIds.remove(id)) {
                c.stoppedRunningIds.append(id);
            }
            if (!(moved & (AppliedPostFinishedTasks | AppliedPostFinishedTasksDisabled))) {
            } else if (s.hasPostFinishedTasks) {
                insertOrNote(m_hasPostFinishedTasksIds, id, true, c.hasPostFinishedTasksChanged);
                insertOrNote(m_postFinishedTasksDisabledIds, id, s.postFinishedTasksDisabled,
                             c.postFinishedTasksDisabledChanged);
            } else if (m_hasPostFinishedTasksIds.remove(id)) {
                c.hasPostFinishedTasksChanged = true;
                if (m_postFinishedTasksDisabledIds.remove(id))
                    c.postFinishedTasksDisabledChanged = true;
            }
            applyCommonStep(id, s, c, moved);
        });
    }
    // This takes the mutex itself, so it stands after the block that holds it, and before
    // publish(), because it adds to the notes.
    updateRunningSummary(c);
    publish(c);
}

void AbstractDownloadsTracker::onInfosRemoved(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    ChangedStates c;
    {
        QMutexLocker locker(&m_mutex);
        for (qint64 id : ids) {
            // `|=` evaluates the removal whatever the flag holds. Written with `||`, the ids after
            // the first hit would stay in the sets.
            c.totalCountChanged |= m_allIds.remove(id);
            c.noParentCountChanged |= m_idsWithNoParent.remove(id);
            c.nonFinishedChanged |= m_nonFinishedIds.remove(id);
            if (m_nonFinishedIdsWithAutoStart.remove(id))
                c.removedFromAutoStartIds.append(id);
            c.finishedChanged |= m_finishedIds.remove(id);
            c.failedChanged |= m_failedIds.remove(id);
            if (m_runningIds.remove(id))
                c.stoppedRunningIds.append(id);
            if (m_hasPostFinishedTasksIds.remove(id)) {
                c.hasPostFinishedTasksChanged = true;
                c.postFinishedTasksDisabledChanged |= m_postFinishedTasksDisabledIds.remove(id);
            }
            dropLockReason(id, c);
            c.noResumeSupportChanged |= m_noResumeSupportIds.remove(id);
            c.downloadingChanged |= m_downloadingIds.remove(id);
            c.mergingFilesChanged |= m_mergingFilesIds.remove(id);
            c.missingAllFilesChanged |= m_missingAllFilesIds.remove(id);
            c.canBeStartedChanged |= m_canBeStartedByUserIds.remove(id);
            c.canBeStoppedChanged |= m_canBeStoppedByUserIds.remove(id);
            // Dropped with the download, so that an id used again does not show the old start
            // time.
            m_runningSince.remove(id);
            // Dropped here too, so that the uid maps never name removed downloads.
            if (dropModuleUid(id))
                c.moduleUidChanged = true;
        }
    }
    // Needed only if a running download was removed, for that may have been the last one.
    if (!c.stoppedRunningIds.isEmpty())
        updateRunningSummary(c);
    publish(c);
}

// Builds all sets afresh from the records. Members are first collected as lists and then turned
// into sets, which for large subsets is a copy of m_allIds less a few. Readers wait on the mutex
// until it is done, so they do not see half-filled sets. Start times are kept apart from this and
// survive for downloads still tracked.
void AbstractDownloadsTracker::onInfosReseted()
{
    ChangedStates c;
    {
        QMutexLocker locker(&m_mutex);
        m_allIds.clear();
        m_idsWithNoParent.clear();
        m_nonFinishedIds.clear();
        m_nonFinishedIdsWithAutoStart.clear();
        m_finishedIds.clear();
        m_failedIds.clear();
        m_hasPostFinishedTasksIds.clear();
        m_postFinishedTasksDisabledIds.clear();
        m_lockReasonById.clear();
        m_idsByLockReason.clear();
        m_noResumeSupportIds.clear();
        m_idsByModuleUid.clear();
        // Emptied as well, so that downloads no longer tracked do not linger in them.
        m_downloadingIds.clear();
        m_mergingFilesIds.clear();
        m_missingAllFilesIds.clear();
        m_canBeStartedByUserIds.clear();
        m_canBeStoppedByUserIds.clear();
        // Running is read in the same pass: a download without a record is
        // never tracked, so the run-time table's own ids add none.
        const QSet<qint64> oldRunning = std::exchange(m_runningIds, {});

        // In id order: the applied states are then kept as they come, with no
        // sort of their pairs, and the run-time records are read in their order.
        const QList<qint64> ids = m_infosKeeper->idsInOrder();
        // The indexes are given out anew from 0; the states that used the old ones are replaced as
        // a whole by the assign() below.
        m_appliedModuleUids.clear();
        QList<std::pair<qint64, AppliedState>> applied;
        applied.reserve(ids.size());
        ResetIds r;
        r.all.reserve(ids.size());
        forEachState(ids, [&](qint64 id, const DownloadState& s) {
            if (!s.tracked())
                return;
            applied.append({id, appliedStateOf(s)});
            r.all.append(id);
            if (s.running)
                r.running.append(id);
            if (!s.hasParent)
                r.noParent.append(id);
            if (s.finished) {
                r.finished.append(id);
            } else {
                r.nonFinished.append(id);
                if (s.autoStart)
                    r.autoStart.append(id);
            }
            if (s.hasPostFinishedTasks) {
                r.postTasks.append(id);
                if (s.postFinishedTasksDisabled)
                    r.postTasksDisabled.append(id);
            }
            applyResetStep(id, s, c, r);
        });
        // This set has to be complete first, because setOf() copies it and takes ids away.
        m_allIds.reserve(r.all.size());
        for (qint64 id : std::as_const(r.all))
            m_allIds.insert(id);
        const auto setOf = [&](const QList<qint64>& subset) { return subsetOfAll(subset, r.all, m_allIds); };
        m_runningIds = setOf(r.running);
        m_idsWithNoParent = setOf(r.noParent);
        m_finishedIds = setOf(r.finished);
        m_nonFinishedIds = setOf(r.nonFinished);
        m_nonFinishedIdsWithAutoStart = setOf(r.autoStart);
        m_hasPostFinishedTasksIds = setOf(r.postTasks);
        m_postFinishedTasksDisabledIds = setOf(r.postTasksDisabled);
        m_failedIds = setOf(r.failed);
        m_noResumeSupportIds = setOf(r.noResume);
        m_downloadingIds = setOf(r.downloading);
        m_mergingFilesIds = setOf(r.merging);
        m_missingAllFilesIds = setOf(r.missing);
        m_canBeStartedByUserIds = setOf(r.startable);
        m_canBeStoppedByUserIds = setOf(r.stoppable);
        for (auto it = r.byModule.cbegin(); it != r.byModule.cend(); ++it)
            m_idsByModuleUid.insert(it.key(), setOf(it.value()));
        m_applied.assign(applied);
        c.totalCountChanged = true;
        // The top-level set was rebuilt too; its count feeds the interface's totals.
        c.noParentCountChanged = true;
        // These are raised without a comparison: after a reset listeners are to read the sets
        // again even where the members are the same.
        c.failedChanged = true;
        c.finishedChanged = true;
        c.hasPostFinishedTasksChanged = true;
        c.postFinishedTasksDisabledChanged = true;
        c.nonFinishedChanged = true;
        c.autoStartReseted = true;
        // Running is compared with before the reset, so that only real starts and stops are told.
        // With 1 and 2 running before and 2 and 3 after, 1 stopped, 3 started and 2 goes
        // unmentioned.
        for (qint64 id : oldRunning) {
            if (!m_runningIds.contains(id))
                c.stoppedRunningIds.append(id);
        }
        for (qint64 id : std::as_const(m_runningIds)) {
            if (!oldRunning.contains(id))
                c.startedRunningIds.append(id);
        }
        // A download that ran through the reset keeps its start time; times of ids no longer
        // tracked go.
        for (auto it = m_runningSince.begin(); it != m_runningSince.end();) {
            if (m_allIds.contains(it.key()))
                ++it;
            else
                it = m_runningSince.erase(it);
        }
    }
    updateRunningSummary(c);
    publish(c);
    // In the object's own thread publish() has by now emitted the single signals, so this one
    // comes last.
    emit wasReset();
}

// Works out from the running ids whether anything runs and whether anything unfinished runs, and
// notes each answer that differs from the last. Without a start or stop in the batch it leaves at
// once. It takes the mutex itself.
void AbstractDownloadsTracker::updateRunningSummary(ChangedStates& c)
{
    if (c.startedRunningIds.isEmpty() && c.stoppedRunningIds.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    const bool running = !m_runningIds.isEmpty();
    if (running != m_downloadsRunning) {
        m_downloadsRunning = running;
        c.downloadsRunningChanged = true;
    }
    // The value travels with the notes, so that the signal tells the state of this batch even if
    // it is emitted later.
    c.downloadsRunning = running;
    bool nonFinishedRunning = false;
    // One unfinished download settles the answer, so the walk stops there.
    for (qint64 id : std::as_const(m_runningIds)) {
        if (m_nonFinishedIds.contains(id)) {
            nonFinishedRunning = true;
            break;
        }
    }
    if (nonFinishedRunning != m_nonFinishedDownloadsRunning) {
        m_nonFinishedDownloadsRunning = nonFinishedRunning;
        c.nonFinishedDownloadsRunningChanged = true;
    }
    c.nonFinishedDownloadsRunning = nonFinishedRunning;
    // The local time costs a look at the time zone: not for a stop alone.
    if (c.startedRunningIds.isEmpty())
        return;
    // Read once, so that all downloads started in one batch share the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (qint64 id : std::as_const(c.startedRunningIds))
        m_runningSince.insert(id, now);
}

// publish() drops notes that are empty by this test, so a new list or flag has to be added here or
// its signal may be lost. The two running values are left out: they mean something only beside
// their changed flags.
bool AbstractDownloadsTracker::ChangedStates::isEmpty() const
{
    const bool listsEmpty = startedRunningIds.isEmpty() && stoppedRunningIds.isEmpty() && newlyFinishedIds.isEmpty()
        && becameNonFinishedIds.isEmpty() && newlyFailedIds.isEmpty() && finishedFailedIds.isEmpty()
        && addedToAutoStartIds.isEmpty() && removedFromAutoStartIds.isEmpty() && moduleUidChangedIds.isEmpty();
    const bool anyFlag = totalCountChanged || noParentCountChanged || failedChanged || finishedChanged
        || hasPostFinishedTasksChanged || postFinishedTasksDisabledChanged || downloadsRunningChanged
        || nonFinishedChanged || nonFinishedDownloadsRunningChanged || autoStartReseted || lockedChanged
        || noResumeSupportChanged || downloadingChanged || mergingFilesChanged || missingAllFilesChanged
        || moduleUidChanged || canBeStartedChanged || canBeStoppedChanged;
    return listsEmpty && !anyFlag;
}

void AbstractDownloadsTracker::publish(const ChangedStates& c)
{
    // Most record changes (progress, times, names) change no set here: the
    // call with nothing in it, looked up by name, cost a good part of each.
    if (c.isEmpty())
        return;
    // Runs at once in the object's own thread and is queued from another. The notes are copied
    // into the call, since the caller's own are gone by then.
    QMetaObject::invokeMethod(this, [this, c] { processChangedStates(c); }, Qt::AutoConnection);
}

// Turns the notes into signals in a fixed order: set signals mostly come before those that name
// single downloads, and a reset of the automatic start before its changes. m_mutex is not held
// here, so slots may call the getters; these give the sets as they are now, which may be newer
// than the notes.
void AbstractDownloadsTracker::processChangedStates(const AbstractDownloadsTracker::ChangedStates& s)
{
    if (s.totalCountChanged)
        emit totalDownloadsCountChanged();
    if (s.noParentCountChanged)
        emit totalDownloadsWithNoParentCountChanged();
    if (s.downloadingChanged)
        emit downloadingIdsChanged();
    if (s.mergingFilesChanged)
        emit mergingFilesIdsChanged();
    if (s.missingAllFilesChanged)
        emit missingAllFilesIdsChanged();
    // Told once for the batch, then once for each download below, starts before stops.
    if (!s.startedRunningIds.isEmpty() || !s.stoppedRunningIds.isEmpty())
        emit runningIdsChanged();
    for (qint64 id : s.startedRunningIds)
        emit downloadRunning(id, true);
    for (qint64 id : s.stoppedRunningIds)
        emit downloadRunning(id, false);
    if (s.downloadsRunningChanged)
        emit downloadsRunning(s.downloadsRunning);
    if (s.nonFinishedChanged)
        emit nonFinishedIdsChanged();
    if (s.nonFinishedDownloadsRunningChanged)
        emit nonFinishedDownloadsRunning(s.nonFinishedDownloadsRunning);
    // onInfosAdded() reports finished additions by the list alone, so the list raises this signal
    // as well.
    if (s.finishedChanged || !s.newlyFinishedIds.isEmpty())
        emit finishedIdsChanged();
    if (s.failedChanged)
        emit failedIdsChanged();
    if (s.hasPostFinishedTasksChanged)
        emit hasPostFinishedTasksIdsChanged();
    if (s.postFinishedTasksDisabledChanged)
        emit postFinishedTasksDisabledIdsChanged();
    if (s.autoStartReseted)
        emit nonFinishedIdsWithAutoStartReseted();
    // Removals are told before additions, so a listener that empties its list with the last
    // removal starts a new one with what follows.
    if (!s.removedFromAutoStartIds.isEmpty())
        emit nonFinishedIdsWithAutoStartChanged(s.removedFromAutoStartIds, false);
    if (!s.addedToAutoStartIds.isEmpty())
        emit nonFinishedIdsWithAutoStartChanged(s.addedToAutoStartIds, true);
    if (!s.newlyFinishedIds.isEmpty())
        emit downloadsFinished(s.newlyFinishedIds);
    for (qint64 id : s.becameNonFinishedIds)
        emit downloadBecameNonFinishedBeingFinishedBefore(id);
    if (!s.newlyFailedIds.isEmpty())
        emit downloadsFailed(s.newlyFailedIds);
    if (!s.finishedFailedIds.isEmpty())
        emit finishedDownloadsFailed(s.finishedFailedIds);
    if (s.lockedChanged)
        emit lockedIdsChanged();
    if (s.noResumeSupportChanged)
        emit noResumeSupportIdsChanged();
    if (s.moduleUidChanged)
        emit moduleUidIdsChanged();
    if (!s.moduleUidChangedIds.isEmpty())
        emit downloadsModulesUuidsChanged(s.moduleUidChangedIds);
    if (s.canBeStartedChanged)
        emit canBeStartedByUserIdsChanged();
    if (s.canBeStoppedChanged)
        emit canBeStoppedByUserIdsChanged();

    // Only a batch in which a download finished or left the automatic start can have completed the
    // work; others end here without a check.
    if (s.newlyFinishedIds.isEmpty() && s.removedFromAutoStartIds.isEmpty())
        return;
    if (isNonFinishedIdsWithAutoStartEmpty()) {
        // Each qualifying batch starts its own check; they are not merged.
        m_delayedCallStarter(AllFinishedDelayMs, this, [this] { checkAndEmitAllDownloadsFinished(); });
    }
}

// Checked again after the delay: a download that entered the automatic start in the meantime means
// the work goes on, and nothing is told.
void AbstractDownloadsTracker::checkAndEmitAllDownloadsFinished()
{
    if (isNonFinishedIdsWithAutoStartEmpty())
        emit allDownloadsFinished();
}
