/*
 * Works out four run-time flag bits per download from its persistent record, its locks, its files
 * check, its storage and its children. Signals from the keepers, the locks manager, the flags
 * tracker and the forbidden storages choose which downloads to decide again, and all of them end
 * in updateMany. That method gathers its input in short locked steps, decides, and writes the
 * answers back in one call per run. A parent's answer depends on its children's answers, so
 * children have to be decided before their parents. The written bits come back through the flags
 * tracker, where OwnBits keeps them from causing another decision of the same download.
 */
#include "abstractdownloadsisautostartallowedmanager.h"

#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"
#include "qtapplogstream.h"
#include "treatdownloadwithchildrenassingledownload_helper.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// The first two masks are tested against the persistent flags word and the last two against the
// run-time word, which is why 0x4 can stand for two different things.
constexpr quint64 kIsaFinal = 0x1;
constexpr quint64 kIsaAutoStartAllowed = 0x4;
constexpr quint64 kIsaMissingCheckPerformed = 0x2;
constexpr quint64 kIsaAllFilesMissing = 0x4;

// The two words the decision reads, copied under the keeper's lock: a copy
// of the whole record copies its texts too, at every download of a pass.
struct IsaRunTimeWords
{
    // These defaults are what a download without a run-time record is judged by: no files check
    // done and storage -1.
    quint64 flags = 0;
    int storageId = -1;
};

// Asked before a message is built, so that a pass over many downloads does not format text nobody
// will see.
bool isaLogs()
{
    const QtAppLogger* logger = QtAppDefaultLogger::instance();
    return logger && logger->verbosityLevel() >= 4 && (logger->categories() & 0x2);
}

} // namespace

AbstractDownloadsIsAutoStartAllowedManager::AbstractDownloadsIsAutoStartAllowedManager(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractDownloadsLocksManager> locksManager,
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2Tracker,
    QSharedPointer<QtForbiddenStoragesManager> forbiddenStorages,
    QSharedPointer<TreatDownloadWithChildrenAsSingleDownload_Helper> single, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_runTimeInfos(std::move(runTimeInfos)),
      m_locksManager(std::move(locksManager)), m_flags2Tracker(std::move(flags2Tracker)),
      m_forbiddenStorages(std::move(forbiddenStorages)), m_single(std::move(single))
{
    // The locks manager, flags tracker, forbidden storages and single helper may each be null, and
    // the matching condition is then left out of the decision. The two keepers are required.
    if (m_locksManager)
        connect(m_locksManager.data(), &AbstractDownloadsLocksManager::lockChanged, this,
                &AbstractDownloadsIsAutoStartAllowedManager::onDownloadLockChanged);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AbstractDownloadsIsAutoStartAllowedManager::updateAll);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsIsAutoStartAllowedManager::updateIds);
    connect(m_runTimeInfos.data(), &AbstractDownloadsRunTimeInfosKeeper::reseted, this,
            &AbstractDownloadsIsAutoStartAllowedManager::updateAll);
    if (m_flags2Tracker)
        connect(m_flags2Tracker.data(), &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged, this,
                &AbstractDownloadsIsAutoStartAllowedManager::onInfos2FlagsChanged);
    if (m_forbiddenStorages)
        connect(m_forbiddenStorages.data(), &QtForbiddenStoragesManager::changed, this,
                &AbstractDownloadsIsAutoStartAllowedManager::updateAll);
    if (!m_infosKeeper->isEmpty())
        updateAll();
}

AbstractDownloadsIsAutoStartAllowedManager::~AbstractDownloadsIsAutoStartAllowedManager() = default;

qint64 AbstractDownloadsIsAutoStartAllowedManager::singleParentOf(qint64 id) const
{
    // Callers take -1 as no parent.
    return m_single ? m_single->value(id) : -1;
}

void AbstractDownloadsIsAutoStartAllowedManager::updateId(qint64 id)
{
    updateMany({id});
}

void AbstractDownloadsIsAutoStartAllowedManager::updateMany(const QList<qint64>& ids)
{
    // What is known of one download between the locked steps. found stays false for an id without
    // a record, and such an id gets no answer written.
    struct Decision
    {
        qint64 id = 0;
        bool found = false;
        bool allowed = false;
        bool wants = false;
        bool onDisk = false;
        bool locked = false;
        quint64 result = 0;
    };
    // A run short enough that the keepers' locks are soon free for others.
    constexpr qsizetype runLength = 512;
    std::vector<Decision> run;
    QList<std::pair<qint64, quint64>> answers;
    // With 1000 ids the runs are 0 to 511 and 512 to 999. Each run is written before the next is
    // read, so later runs see earlier answers in the keeper itself.
    for (qsizetype from = 0; from < ids.size(); from += runLength) {
        const qsizetype to = std::min(ids.size(), from + runLength);
        run.clear();
        {
            const auto lock = m_infosKeeper->readLock();
            for (qsizetype i = from; i < to; ++i) {
                Decision decision;
                decision.id = ids[i];
                if (const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(decision.id)) {
                    decision.found = true;
                    decision.allowed = info->flags & kIsaAutoStartAllowed;
                    // A download in error keeps allowed but loses wants, which is the difference
                    // between the two allowed bits in the final answer.
                    decision.wants = decision.allowed && !info->hasError();
                    // Files are expected on disk just for a final download with a folder
                    // destination and a path that is not empty. For the others the files check is
                    // not consulted.
                    decision.onDisk = (info->flags & kIsaFinal) && info->destination.type == DdtFolder
                                      && !info->destination.path.isEmpty();
                }
                run.push_back(decision);
            }
        }
        for (Decision& decision : run) {
            if (!decision.found) {
                if (isaLogs())
                    OMX_LOG(4, 0x2) << "[AbstractDownloadsIsAutoStartAllowedManager]: skipping " << decision.id
                                    << "(removed)";
                continue;
            }
            // Asked with neither keeper's lock held, so the locks manager is not called from
            // inside one. It is asked just for downloads that want to start; for the rest locked
            // stays false.
            decision.locked = decision.wants && m_locksManager && m_locksManager->isLocked(decision.id);
        }
        {
            const auto lock = m_runTimeInfos->readLock();
            const auto wordsOf = [&](qint64 id) {
                const AbstractDownloadRunTimeInfo* info = m_runTimeInfos->findNoLock(id, lock);
                return info ? IsaRunTimeWords{info->flags, info->storageId} : IsaRunTimeWords{};
            };
            // A child decided earlier in this run is read as decided, as it
            // would be after its own write.
            const auto childFlagsOf = [&](qint64 child, size_t before) {
                // The search runs backwards so that the latest earlier decision wins if an id
                // occurs twice. For a child stored as 0x8002 and just decided as 0x4200, the own
                // bits are cleared to leave 0x2, and the result is 0x4202.
                for (size_t k = before; k-- > 0;) {
                    if (run[k].found && run[k].id == child)
                        return (wordsOf(child).flags & ~OwnBits) | run[k].result;
                }
                return wordsOf(child).flags;
            };
            for (size_t i = 0; i < run.size(); ++i) {
                Decision& decision = run[i];
                if (!decision.found)
                    continue;
                // The first condition that applies gives the answer, so the order matters: lock,
                // permission, files on disk, storage, children. A download that may not start on
                // its own counts as checked but not as forbidden.
                const auto decide = [&]() -> quint64 {
                    if (decision.locked)
                        return AutoStartAllowedCheckPerformed | AutoStartForbidden;
                    if (!decision.allowed)
                        return AutoStartAllowedCheckPerformed;
                    const IsaRunTimeWords runTime = wordsOf(decision.id);
                    if (decision.onDisk) {
                        if (!(runTime.flags & kIsaMissingCheckPerformed)) {
                            if (isaLogs())
                                OMX_LOG(4, 0x2) << "[AbstractDownloadsIsAutoStartAllowedManager]: skipping "
                                                << decision.id << "(no AllFilesMissingCheckPerformed)";
                            // Forbidden without the check-performed bit means no final answer yet.
                            // onInfos2FlagsChanged sees the missing bit and decides again once the
                            // files check has set its own bits.
                            return AutoStartForbidden;
                        }
                        if (runTime.flags & kIsaAllFilesMissing)
                            return AutoStartAllowedCheckPerformed | AutoStartForbidden;
                    }
                    if (m_forbiddenStorages && m_forbiddenStorages->isForbidden(runTime.storageId))
                        return AutoStartAllowedCheckPerformed | AutoStartForbidden;
                    if (m_single) {
                        // One child that is checked and forbidden holds back the parent. A child
                        // forbidden but not yet checked does not.
                        for (qint64 child : m_single->childrenIds(decision.id)) {
                            const quint64 childFlags = childFlagsOf(child, i);
                            if ((childFlags & AutoStartAllowedCheckPerformed) && (childFlags & AutoStartForbidden))
                                return AutoStartAllowedCheckPerformed | AutoStartForbidden;
                        }
                    }
                    // Without an error the answer is 0x4000 + 0x400 + 0x200 = 0x4600; with an
                    // error it is 0x4400.
                    return AutoStartAllowedCheckPerformed | (decision.allowed ? IsAutoStartAllowedIgnoringError : 0)
                           | (decision.wants ? IsAutoStartAllowed : 0);
                };
                decision.result = decide();
            }
        }
        answers.clear();
        for (const Decision& decision : run) {
            if (decision.found)
                answers.append({decision.id, decision.result});
        }
        // The mask limits the write to this class's bits, leaving those of other writers alone.
        // The read lock taken above is already released here.
        m_runTimeInfos->updateFlagsOfMany(answers, OwnBits);
    }
}

void AbstractDownloadsIsAutoStartAllowedManager::updateAll()
{
    QList<qint64> ids = m_infosKeeper->ids();
    // In id order, each change held back lands at the end of the keeper's sorted list.
    std::sort(ids.begin(), ids.end());
    // Notifications are held back across all runs, so listeners are not called between them.
    m_runTimeInfos->suspendNotifications();
    updateMany(ids);
    m_runTimeInfos->resumeNotifications();
}

void AbstractDownloadsIsAutoStartAllowedManager::updateIds(QList<qint64> ids)
{
    QSet<qint64> parents;
    QList<qint64> parentsOrder;
    for (qint64 id : std::as_const(ids)) {
        updateId(id);
        const qint64 parent = singleParentOf(id);
        if (parent != -1 && !parents.contains(parent)) {
            parents.insert(parent);
            parentsOrder.append(parent);
        }
    }
    // Parents come after every changed id, since their answer reads the children's flags. The set
    // makes a parent shared by several children be decided once.
    for (qint64 parent : std::as_const(parentsOrder))
        updateId(parent);
}

void AbstractDownloadsIsAutoStartAllowedManager::onInfos2FlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                                      QList<quint64> currentFlags)
{
    // The three lists run in parallel, so reading stops at the shortest.
    const qsizetype n = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    QList<qint64> decided;
    QSet<qint64> parents;
    QList<qint64> parentsOrder;
    for (qsizetype i = 0; i < n; ++i) {
        // A decision reads only the files check's two bits of the word; other
        // bits (a files operation's, twice a download) change no answer, but a
        // download without a checked answer takes one at any change.
        const bool readBitsMoved = (prevFlags[i] ^ currentFlags[i]) & (kIsaMissingCheckPerformed | kIsaAllFilesMissing);
        const bool undecided = !(currentFlags[i] & AutoStartAllowedCheckPerformed);
        // A change within OwnBits alone is this class's own write and must not lead to a new
        // decision, or answers would feed themselves. From 0x0 to 0x4600 the difference masked
        // with ~OwnBits is 0, so the download is skipped.
        if (((prevFlags[i] ^ currentFlags[i]) & ~OwnBits) && (readBitsMoved || undecided))
            decided.append(ids[i]);
        // The parent is collected even when the child itself is skipped, because a change in the
        // child's own bits is exactly what a parent's answer reads.
        const qint64 parent = singleParentOf(ids[i]);
        if (parent != -1 && !parents.contains(parent)) {
            parents.insert(parent);
            parentsOrder.append(parent);
        }
    }
    if (decided.isEmpty() && parentsOrder.isEmpty())
        return;
    m_flagsDecisionsCount += quint64(decided.size());
    m_runTimeInfos->suspendNotifications();
    updateMany(decided);
    // A separate call after the first, so the children's new answers are already written when
    // their parents read them.
    updateMany(parentsOrder);
    m_runTimeInfos->resumeNotifications();
}

void AbstractDownloadsIsAutoStartAllowedManager::onDownloadLockChanged(qint64 id, bool isLocked)
{
    Q_UNUSED(isLocked);
    // Just the locked or unlocked download is decided here. Its parent follows when the flags
    // tracker reports the child's changed word to onInfos2FlagsChanged.
    updateId(id);
}
