/*
 * Keeps two figures for progress displays current: the total transfer speeds and one merged
 * summary of the downloads in progress. For the speeds, run-time signals maintain the set of ids
 * that have a speed, and a delayed refresh sums just those. For the summary, signals of the
 * tracker, the records and the parent summaries edit two tables (in progress, and finished
 * meanwhile), and schedulePublish() leads to one walk over both. The tables and flags are touched
 * without a lock and belong to the object's own thread; m_lock guards the two published values
 * alone, and both signals are emitted after its release.
 */
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

#include <QTimer>

AbstractDownloadsStatsKeeper::AbstractDownloadsStatsKeeper(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
    QSharedPointer<AbstractDownloadsTracker> tracker, QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
    QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_runTimeInfosKeeper(std::move(runTimeInfosKeeper)),
      m_tracker(std::move(tracker)), m_summInfoManager(std::move(summInfoManager))
{
    Q_ASSERT(m_infosKeeper && m_runTimeInfosKeeper && m_tracker && m_summInfoManager);
    connect(m_tracker.data(), &AbstractDownloadsTracker::nonFinishedIdsWithAutoStartReseted, this,
            &AbstractDownloadsStatsKeeper::onNonFinishedIdsWithAutoStartReseted);
    connect(m_tracker.data(), &AbstractDownloadsTracker::nonFinishedIdsWithAutoStartChanged, this,
            &AbstractDownloadsStatsKeeper::onNonFinishedIdsWithAutoStartChanged);
    connect(m_summInfoManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
            &AbstractDownloadsStatsKeeper::onParentSummInfoChanged);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsStatsKeeper::onInfoChanged);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsStatsKeeper::onInfoRemoved);
    // A run-time record that appears or goes is handled like one that changed: onInfo2Changed()
    // looks each id up again and takes a missing record as one without speed.
    for (auto signal : {&AbstractDownloadsRunTimeInfosKeeper::added, &AbstractDownloadsRunTimeInfosKeeper::removed})
        connect(m_runTimeInfosKeeper.data(), signal, this, &AbstractDownloadsStatsKeeper::onInfo2Changed);
    connect(m_runTimeInfosKeeper.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            &AbstractDownloadsStatsKeeper::onInfo2Changed);
    connect(m_runTimeInfosKeeper.data(), &AbstractDownloadsRunTimeInfosKeeper::reseted, this,
            &AbstractDownloadsStatsKeeper::onInfos2Reseted);
    // The signals tell only of later changes, so records that already have a speed are collected
    // once here.
    collectWithSpeed();

    if (!m_tracker->isNonFinishedIdsWithAutoStartEmpty())
        onNonFinishedIdsWithAutoStartReseted();
    // The call scheduled by the reset above is still pending; it finds m_publishScheduled false
    // when it runs and does nothing.
    if (m_publishScheduled)
        recomputeAndPublish(); // readers right after the construction find the summary
    // With nothing running the totals stay at their initial zeros until a signal schedules a
    // refresh.
    if (m_tracker->isDownloadsRunning())
        scheduleRefresh();
}

AbstractDownloadsStatsKeeper::~AbstractDownloadsStatsKeeper() = default;

AbstractDownloadsStatsKeeper::TotalSpeeds AbstractDownloadsStatsKeeper::totalSpeeds() const
{
    QReadLocker locker(&m_lock);
    return m_totalSpeeds;
}

AbstractDownloadSummInfo AbstractDownloadsStatsKeeper::inProgressSummInfo() const
{
    QReadLocker locker(&m_lock);
    return m_inProgressSummInfo;
}

// Brings a summary up to date with both records of a download and tells whether either changed it.
// A missing persistent record is skipped, and its lock is released before the run-time record is
// read.
bool AbstractDownloadsStatsKeeper::update(qint64 id, AbstractDownloadSummInfo& summ) const
{
    bool changedAny = false;
    const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(id, true);
    if (!ref.isNull()) {
        const auto locker = ref.readLocker();
        changedAny = summ.updateByPersistentInfo(*ref.info());
    }
    // The call stands left of the `||` so that it runs even when the persistent record already
    // changed something.
    return summ.updateByRunTimeInfo(m_runTimeInfosKeeper->info(id)) || changedAny;
}

// A download without a record counts as not finished, so callers drop it instead of keeping it
// among the finished ones.
bool AbstractDownloadsStatsKeeper::isFinished(qint64 id) const
{
    const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(id, true);
    if (ref.isNull())
        return false;
    const auto locker = ref.readLocker();
    return ref.info()->isFinishedFinalDownload();
}

void AbstractDownloadsStatsKeeper::schedulePublish()
{
    // Summing walks every download in progress: a few are summed after the
    // turn's changes, a large batch at most once a refresh delay, or each of
    // its changes would cost a walk over the whole batch.
    if (m_publishScheduled)
        return;
    m_publishScheduled = true;
    // The flag is checked again when the call arrives, because the constructor may have published
    // in the meantime.
    const auto publish = [this] {
        if (m_publishScheduled)
            recomputeAndPublish();
    };
    // Both tables count, as both are walked: 60 in progress and 4 finished make 64 and are summed
    // in the next turn of the event loop, while one more makes the sum wait 50 ms.
    if (m_inProgress.size() + m_finishedInProgress.size() <= SummedAtEachTurnUpTo)
        QMetaObject::invokeMethod(this, publish, Qt::QueuedConnection);
    else
        QTimer::singleShot(RefreshDelayMs, Qt::PreciseTimer, this, publish);
}

// Merges both tables into one summary and publishes it. With nothing in progress the result is a
// default summary, whatever the finished table holds.
void AbstractDownloadsStatsKeeper::recomputeAndPublish()
{
    m_publishScheduled = false;
    AbstractDownloadSummInfo result;
    if (!m_inProgress.isEmpty()) {
        auto it = m_inProgress.cbegin();
        // The first entry seeds the result and the loop starts at the second, so that no entry is
        // added twice.
        result = it.value();
        result.clearOtherStateFlags();
        for (++it; it != m_inProgress.cend(); ++it)
            result.add(it.value());
        for (const AbstractDownloadSummInfo& finished : std::as_const(m_finishedInProgress))
            result.add(finished);
    }
    {
        QWriteLocker locker(&m_lock);
        m_inProgressSummInfo = std::move(result);
    }
    // Emitted outside the block above: m_lock is not recursive, and a directly connected slot that
    // calls inProgressSummInfo() would otherwise wait for its own thread.
    emit inProgressSummInfoChanged();
}

// Enters downloads under the key they are summed by: their own id, or the parent's for a child.
// Children 11 and 12 of parent 10 make a single entry 10: the first stores it and the second finds
// it there.
void AbstractDownloadsStatsKeeper::addEntered(const QList<qint64>& ids)
{
    bool stored = false;
    for (qint64 id : ids) {
        // The parent id is copied out of the record so that the record's lock ends with this
        // block, before the summary source is asked or update() locks the record again.
        qint64 parentId = -1;
        {
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(id, true);
            if (ref.isNull())
                continue;
            const auto locker = ref.readLocker();
            if (ref.info()->createdBy != 1)
                continue; // only the user's own downloads count
            parentId = ref.info()->parentDownloadId;
        }
        qint64 key = id;
        if (parentId != -1) {
            if (m_inProgress.contains(parentId))
                continue;
            key = parentId;
        }
        AbstractDownloadSummInfo summ;
        // A ready summary covers the children as well; without one, the summary is built from the
        // download's own two records.
        if (m_summInfoManager->hasSummInfo(key))
            summ = m_summInfoManager->summInfo(key);
        else
            update(key, summ);
        m_inProgress.insert(key, summ);
        // An id is in one of the two tables at most, or its sizes would be summed twice.
        m_finishedInProgress.remove(key);
        stored = true;
    }
    if (stored)
        schedulePublish();
}

// Takes out downloads that left the automatic start. A finished one moves to the other table, so
// that progress does not jump back while others still run; one that left unfinished is dropped.
void AbstractDownloadsStatsKeeper::removeLeft(const QList<qint64>& ids)
{
    bool handled = false;
    for (qint64 id : ids) {
        const auto it = m_inProgress.find(id);
        if (it == m_inProgress.end())
            continue; // children are keyed by their parent
        handled = true;
        if (m_inProgress.size() == 1) {
            // The last one is done: the finished ones go with it.
            m_inProgress.clear();
            m_finishedInProgress.clear();
        } else if (isFinished(id)) {
            // Stored before the erase, which invalidates `it` and the summary it refers to.
            m_finishedInProgress.insert(id, it.value());
            m_inProgress.erase(it);
        } else {
            m_inProgress.erase(it);
        }
    }
    if (handled)
        schedulePublish();
}

void AbstractDownloadsStatsKeeper::onNonFinishedIdsWithAutoStartChanged(const QList<qint64>& ids, bool isAdded)
{
    if (isAdded)
        addEntered(ids);
    else
        removeLeft(ids);
}

void AbstractDownloadsStatsKeeper::onNonFinishedIdsWithAutoStartReseted()
{
    m_inProgress.clear();
    m_finishedInProgress.clear();
    // Held in a variable because the getter returns a new set at each call: begin() and end() have
    // to come from the same one.
    const QSet<qint64> current = m_tracker->nonFinishedIdsWithAutoStart();
    addEntered(QList<qint64>(current.begin(), current.end()));
    // With nothing in progress the summary of before the reset must not
    // stay published.
    if (m_inProgress.isEmpty())
        schedulePublish();
}

// Follows parents by their summaries. A running one is stored afresh; one that no longer runs
// leaves the table and stays counted only if it finished while others go on. Summaries of parents
// already finished are refreshed in place.
void AbstractDownloadsStatsKeeper::onParentSummInfoChanged(const QList<qint64>& ids)
{
    bool handled = false;
    for (qint64 id : ids) {
        if (m_inProgress.contains(id)) {
            handled = true;
            const AbstractDownloadSummInfo summ = m_summInfoManager->summInfo(id);
            if (summ.live->running) {
                m_inProgress.insert(id, summ);
                continue;
            }
            m_inProgress.remove(id);
            if (m_inProgress.isEmpty())
                m_finishedInProgress.clear();
            else if (isFinished(id))
                m_finishedInProgress.insert(id, summ);
        } else if (m_finishedInProgress.contains(id)) {
            handled = true;
            m_finishedInProgress.insert(id, m_summInfoManager->summInfo(id));
        }
    }
    if (handled)
        schedulePublish();
}

void AbstractDownloadsStatsKeeper::onInfoChanged(const QList<qint64>& ids)
{
    bool changedAny = false;
    for (qint64 id : ids) {
        if (m_summInfoManager->hasSummInfo(id))
            continue; // parents follow their summaries
        auto it = m_inProgress.find(id);
        if (it != m_inProgress.end()) {
            // update() comes first in the expression, or the entries after the first changed one
            // would be skipped.
            changedAny = update(id, it.value()) || changedAny;
            continue;
        }
        it = m_finishedInProgress.find(id);
        if (it != m_finishedInProgress.end())
            changedAny = update(id, it.value()) || changedAny;
    }
    if (changedAny)
        schedulePublish();
    // Asked for even when no summary changed, since the speeds also cover downloads that are in
    // neither table.
    scheduleRefresh();
}

// Adjusts the speed set before onInfoChanged() schedules the refresh, so that the sum already
// includes a download that gained a speed and omits one that lost it.
void AbstractDownloadsStatsKeeper::onInfo2Changed(const QList<qint64>& ids)
{
    m_runTimeInfosKeeper->forEachOf(ids, [this](qint64 id, const AbstractDownloadRunTimeInfo* rt) {
        if (rt && hasSpeed(*rt))
            m_withSpeed.insert(id);
        else
            m_withSpeed.remove(id);
    });
    onInfoChanged(ids);
}

void AbstractDownloadsStatsKeeper::onInfos2Reseted()
{
    collectWithSpeed();
    scheduleRefresh();
}

void AbstractDownloadsStatsKeeper::collectWithSpeed()
{
    m_withSpeed.clear();
    m_runTimeInfosKeeper->readAll([this](qint64 id, const AbstractDownloadRunTimeInfo& rt) {
        if (hasSpeed(rt))
            m_withSpeed.insert(id);
    });
}

// One speed of the four is enough: a download that only uploads belongs to the sums too.
bool AbstractDownloadsStatsKeeper::hasSpeed(const AbstractDownloadRunTimeInfo& rt)
{
    const AbstractDownloadLiveState& live = rt.live;
    return live.downloadSpeed != 0 || live.uploadSpeed != 0 || live.payloadDownloadSpeed != 0
           || live.payloadUploadSpeed != 0;
}

void AbstractDownloadsStatsKeeper::onInfoRemoved(const QList<qint64>& ids)
{
    bool removedAny = false;
    for (qint64 id : ids) {
        // The second removal is skipped when the first succeeds, which is enough because the
        // tables share no id.
        if (m_inProgress.remove(id) || m_finishedInProgress.remove(id))
            removedAny = true;
        // Finished downloads count only beside running ones, as in removeLeft().
        if (m_inProgress.isEmpty())
            m_finishedInProgress.clear();
    }
    if (removedAny)
        schedulePublish();
}

// Joins all requests within one delay: 200 changes in 50 ms cost one refresh.
void AbstractDownloadsStatsKeeper::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(RefreshDelayMs, Qt::PreciseTimer, this, &AbstractDownloadsStatsKeeper::refresh);
}

void AbstractDownloadsStatsKeeper::refresh()
{
    // Cleared before the signal below, so that a slot which causes another change can schedule the
    // next refresh.
    m_refreshScheduled = false;
    // Only the records last seen with a speed: a refresh every delay over
    // every record made a long queue cost its length times the run's length.
    // A record that gains a speed is announced, and its announcement comes
    // with a refresh after it.
    TotalSpeeds sums;
    m_recordsReadByLastRefresh = m_withSpeed.size();
    m_runTimeInfosKeeper->forEachOf(QList<qint64>(m_withSpeed.cbegin(), m_withSpeed.cend()),
                                    [&sums](qint64, const AbstractDownloadRunTimeInfo* rt) {
        if (!rt)
            return;
        sums.downloadSpeed += rt->live->downloadSpeed;
        sums.uploadSpeed += rt->live->uploadSpeed;
        sums.payloadDownloadSpeed += rt->live->payloadDownloadSpeed;
        sums.payloadUploadSpeed += rt->live->payloadUploadSpeed;
    });
    {
        QWriteLocker locker(&m_lock);
        // Equal sums raise no signal. When the last speed is gone the set is empty, the sums are
        // zero, and that drop is told once.
        if (sums == m_totalSpeeds)
            return;
        m_totalSpeeds = sums;
    }
    emit changed();
}
