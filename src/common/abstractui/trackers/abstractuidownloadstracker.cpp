/*
 * Turns the engine tracker's id sets into counts and yes-or-no answers, and passes the tracker's
 * signals on. A count is computed on first read, inside a callback that sees the sets in place,
 * and is kept until forgetCounts clears it; the yes-or-no answers taken from the sets are worked
 * out on each read. Changes to the missing-files set clear the counts at once but are announced
 * through a short timer. The ignore switch leaves downloads with missing files out of several
 * answers, and flipping it announces those answers again.
 */
#include "trackers/abstractuidownloadstracker.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "inet/qt/download/services/abstractdownloadsinfosflagstracker.h"

#include <algorithm>
#include <utility>

namespace {

// A QSet has no defined order, so callers must not rely on the order of the resulting list.
QVariantList trackerIdsAsVariants(const QSet<qint64>& ids)
{
    QVariantList result;
    result.reserve(ids.size());
    for (qint64 id : ids)
        result.append(QVariant::fromValue(id));
    return result;
}

} // namespace

AbstractUiDownloadsTracker::AbstractUiDownloadsTracker(
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
    QWeakPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager, QObject* parent)
    : QObject(parent), m_downloadsTracker(std::move(downloadsTracker)), m_infosKeeper(std::move(infosKeeper)),
      m_summInfoManager(std::move(summInfoManager))
{
    using Self = AbstractUiDownloadsTracker;
    using T = AbstractDownloadsTracker;
    auto* t = m_downloadsTracker.data();
    // Both running flags are read once here, because later values arrive only as arguments of the
    // signals connected below.
    m_downloadsRunning = t->isDownloadsRunning();
    m_nonFinishedDownloadsRunning = t->isNonFinishedDownloadsRunning();

    // Before the forwarding connections: a count read on a change signal is
    // counted anew.
    for (const auto changed : {&T::totalDownloadsWithNoParentCountChanged, &T::finishedIdsChanged,
                               &T::nonFinishedIdsChanged, &T::runningIdsChanged, &T::hasPostFinishedTasksIdsChanged,
                               &T::missingAllFilesIdsChanged})
        connect(t, changed, this, &Self::forgetCounts);
    // The summary source may be null. Its changes matter because countMissingFiles asks it whether
    // a parent has all its files missing.
    if (m_summInfoManager)
        connect(m_summInfoManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &Self::forgetCounts);
    connect(t, &T::totalDownloadsWithNoParentCountChanged, this, &Self::totalDownloadsCountChanged);
    connect(t, &T::finishedIdsChanged, this, &Self::finishedDownloadsCountChanged);
    connect(t, &T::nonFinishedIdsChanged, this, &Self::nonFinishedDownloadsCountChanged);
    connect(t, &T::runningIdsChanged, this, &Self::runningDownloadsCountChanged);
    connect(t, &T::downloadsRunning, this, &Self::onDownloadsRunning);
    connect(t, &T::nonFinishedDownloadsRunning, this, &Self::onNonFinishedDownloadsRunning);
    connect(t, &T::downloadRunning, this, [this](qint64 id, bool isRunning) { emit downloadRunning(id, isRunning); });
    connect(t, &T::downloadBecameNonFinishedBeingFinishedBefore, this,
            [this](qint64 id) { emit downloadBecameNonFinishedBeingFinishedBefore(id); });
    connect(t, &T::downloadsFinished, this, &Self::onDownloadsFinished);
    connect(t, &T::hasPostFinishedTasksIdsChanged, this, &Self::hasPostFinishedTasksDownloadsCountChanged);
    // This answer is worked out from three sets, so each of the three change signals announces it.
    connect(t, &T::finishedIdsChanged, this, &Self::finishedHasEnabledPostFinishedTasksChanged);
    connect(t, &T::hasPostFinishedTasksIdsChanged, this, &Self::finishedHasEnabledPostFinishedTasksChanged);
    connect(t, &T::postFinishedTasksDisabledIdsChanged, this, &Self::finishedHasEnabledPostFinishedTasksChanged);
    // This answer reads the failed set but not the set of downloads with tasks, hence a different
    // trio of signals.
    connect(t, &T::finishedIdsChanged, this, &Self::finishedHasDisabledPostFinishedTasksChanged);
    connect(t, &T::postFinishedTasksDisabledIdsChanged, this, &Self::finishedHasDisabledPostFinishedTasksChanged);
    connect(t, &T::failedIdsChanged, this, &Self::finishedHasDisabledPostFinishedTasksChanged);
    // The files check changes these sets a batch at a time over a whole
    // library, and each notice makes the window count every download again.
    m_missingFilesNotice.setSingleShot(true);
    m_missingFilesNotice.setInterval(MissingFilesNoticeMs);
    // forgetCounts is already connected to the same signal, so a read during the wait is counted
    // anew; only the notice comes later.
    connect(t, &T::missingAllFilesIdsChanged, this, &Self::onMissingAllFilesIdsChanged);
    connect(&m_missingFilesNotice, &QTimer::timeout, this, &Self::noticeMissingFilesChange);
    connect(t, &T::canBeStartedByUserIdsChanged, this, &Self::hasDownloadsToStartChanged);
    connect(t, &T::canBeStoppedByUserIdsChanged, this, &Self::hasDownloadsToStopChanged);

    // Only connected: the flags tracker is not kept alive by this object.
    if (const QSharedPointer<AbstractDownloadsInfosFlagsTracker> flags = flagsTracker.toStrongRef())
        connect(flags.data(), &AbstractDownloadsInfosFlagsTracker::flagsChanged, this, &Self::onFlagsChanged);
}

AbstractUiDownloadsTracker::~AbstractUiDownloadsTracker() = default;

// A negative entry means "not counted yet", so a count of 0 is cached like any other. The
// reference points into m_counts, which is mutable so that const getters can fill it.
int AbstractUiDownloadsTracker::cachedCount(Count which, const std::function<int()>& count) const
{
    int& cached = m_counts[size_t(which)];
    if (cached < 0)
        cached = count();
    return cached;
}

// Clears every count rather than one, because a single set feeds several: missingAllFiles can
// alter the total, finished, non-finished, post-finished-tasks and missing-files counts.
void AbstractUiDownloadsTracker::forgetCounts()
{
    m_counts.fill(-1);
}

// The result is carried out through a captured local, so the sets themselves are used only inside
// the callback. Yes-or-no callers use it too: their bool becomes 0 or 1 and is turned back on
// return.
int AbstractUiDownloadsTracker::countInPlace(
    const std::function<int(const DownloadsTrackerIdSets&)>& count) const
{
    int result = 0;
    m_downloadsTracker->readIdSets([&](const DownloadsTrackerIdSets& sets) { result = count(sets); });
    return result;
}

int AbstractUiDownloadsTracker::countOf(const DownloadsTrackerIdSets& sets, const QSet<qint64>& ids,
                                        const QSet<qint64>* within, bool withIgnored) const
{
    // With nothing to intersect and nothing to leave out, the size of the set is the answer and no
    // walk is needed.
    if (!within && (withIgnored || !m_ignoreDownloadsWithMissingFiles))
        return int(ids.size());
    // An empty set stands in when nothing is ignored, so the loop needs no separate case.
    static const QSet<qint64> none;
    const QSet<qint64>& ignored = !withIgnored && m_ignoreDownloadsWithMissingFiles ? sets.missingAllFiles : none;
    // The smaller of the two sets is walked.
    const QSet<qint64>& walked = within && within->size() < ids.size() ? *within : ids;
    // The set not walked becomes the membership test. With 1000 ids and 10 in `within`, the 10 are
    // walked and looked up in ids. Without `within`, ids is walked and this pointer is null, which
    // the loop takes as no restriction.
    const QSet<qint64>* other = &walked == &ids ? within : &ids;
    int count = 0;
    for (qint64 id : walked) {
        if ((!other || other->contains(id)) && !ignored.contains(id))
            ++count;
    }
    return count;
}

int AbstractUiDownloadsTracker::totalDownloadsCount() const
{
    return cachedCount(Count::Total, [this] {
        return countInPlace([this](const auto& sets) { return countOf(sets, sets.noParent); });
    });
}

int AbstractUiDownloadsTracker::finishedDownloadsCount() const
{
    // Intersecting with noParent leaves child downloads out, so the children of a group do not add
    // to the count.
    return cachedCount(Count::Finished, [this] {
        return countInPlace([this](const auto& sets) { return countOf(sets, sets.finished, &sets.noParent); });
    });
}

int AbstractUiDownloadsTracker::nonFinishedDownloadsCount() const
{
    return cachedCount(Count::NonFinished, [this] {
        return countInPlace([this](const auto& sets) { return countOf(sets, sets.nonFinished, &sets.noParent); });
    });
}

int AbstractUiDownloadsTracker::runningDownloadsCount() const
{
    // Passing true keeps running downloads in the count even when their files are missing. That is
    // why the ignore switch does not announce this count again.
    return cachedCount(Count::Running, [this] {
        return countInPlace([this](const auto& sets) { return countOf(sets, sets.running, &sets.noParent, true); });
    });
}

int AbstractUiDownloadsTracker::hasPostFinishedTasksDownloadsCount() const
{
    // Unlike the finished and running counts, this one is not narrowed to downloads without a
    // parent.
    return cachedCount(Count::HasPostFinishedTasks, [this] {
        return countInPlace([this](const auto& sets) { return countOf(sets, sets.hasPostFinishedTasks); });
    });
}

bool AbstractUiDownloadsTracker::finishedHasEnabledPostFinishedTasks() const
{
    // Compares two totals over finished downloads instead of matching ids. With 3 finished
    // downloads that have tasks and 2 in the disabled set, 3 > 2 gives yes; with 3 and 3 it gives
    // no.
    return countInPlace([](const auto& sets) {
        qsizetype withTasks = 0, disabled = 0;
        for (qint64 id : sets.hasPostFinishedTasks)
            withTasks += sets.finished.contains(id) ? 1 : 0;
        for (qint64 id : sets.postFinishedTasksDisabled)
            disabled += sets.finished.contains(id) ? 1 : 0;
        return withTasks > disabled ? 1 : 0;
    });
}

bool AbstractUiDownloadsTracker::finishedHasDisabledPostFinishedTasks() const
{
    // One finished, not failed download with disabled tasks settles the answer, so the walk stops
    // at the first match.
    return countInPlace([](const auto& sets) {
        for (qint64 id : sets.postFinishedTasksDisabled) {
            if (sets.finished.contains(id) && !sets.failed.contains(id))
                return 1;
        }
        return 0;
    });
}

int AbstractUiDownloadsTracker::missingFilesDownloadsCount() const
{
    return cachedCount(Count::MissingFiles, [this] { return countMissingFiles(); });
}

int AbstractUiDownloadsTracker::countMissingFiles() const
{
    // Counted, not collected, and without taking a reference of each child:
    // copying sets of 100,000 downloads, or writing to each child's record,
    // delayed the first page.
    QList<qint64> children;
    // Splits the set in one pass: downloads without a parent are counted at once, and the rest are
    // kept for the parent lookup, which needs the infos keeper and happens after this callback has
    // ended.
    int count = countInPlace([&children](const auto& sets) {
        int topLevel = 0;
        for (qint64 id : sets.missingAllFiles) {
            if (sets.noParent.contains(id))
                ++topLevel;
            else
                children.append(id);
        }
        return topLevel;
    });
    // Leaving here avoids taking the keeper's lock when there is no child to look up.
    if (children.isEmpty())
        return count;
    // A child counts by itself unless its parent already reports all missing.
    QHash<qint64, bool> parentAllMissing;
    // One read lock covers the whole loop, as the NoLock lookup relies on the caller to hold it.
    const auto lock = m_infosKeeper->readLock();
    for (qint64 id : std::as_const(children)) {
        const qint64 parent = m_infosKeeper->parentDownloadIdNoLock(id);
        // An id that is neither in noParent nor has a parent in the keeper is left out of the
        // count.
        if (parent == -1)
            continue;
        // The summary is asked for once per parent and remembered. If three children of one parent
        // are missing their files, they add 3 when the parent is not all missing and 0 when it is.
        // Without a summary source, each child counts.
        auto it = parentAllMissing.find(parent);
        if (it == parentAllMissing.end())
            it = parentAllMissing.insert(parent, m_summInfoManager && m_summInfoManager->summInfo(parent).allFilesMissing);
        if (!*it)
            ++count;
    }
    return count;
}

void AbstractUiDownloadsTracker::setIgnoreDownloadsWithMissingFiles(bool ignore)
{
    if (ignore == m_ignoreDownloadsWithMissingFiles)
        return;
    m_ignoreDownloadsWithMissingFiles = ignore;
    // The counts must be cleared before the signals go out, since a slot may read a property back
    // at once and would get the number for the old setting.
    forgetCounts();
    emit ignoreDownloadsWithMissingFilesChanged();
    emitIgnoredDependentSignals();
}

// Announces the answers that leave out ignored downloads. The running and missing-files counts are
// absent because neither depends on the switch.
void AbstractUiDownloadsTracker::emitIgnoredDependentSignals()
{
    emit totalDownloadsCountChanged();
    emit finishedDownloadsCountChanged();
    emit nonFinishedDownloadsCountChanged();
    emit hasPostFinishedTasksDownloadsCountChanged();
    emit hasDownloadsToStartChanged();
    emit hasDownloadsToStopChanged();
}

// Stops at the first id that is not missing its files. An empty set gives no in both branches.
bool AbstractUiDownloadsTracker::anyNotIgnored(const QSet<qint64>& ids, const QSet<qint64>& missing) const
{
    if (!m_ignoreDownloadsWithMissingFiles)
        return !ids.isEmpty();
    return std::any_of(ids.cbegin(), ids.cend(), [&missing](qint64 id) { return !missing.contains(id); });
}

bool AbstractUiDownloadsTracker::hasDownloadsToStart() const
{
    return countInPlace([this](const auto& sets) { return anyNotIgnored(sets.canBeStartedByUser, sets.missingAllFiles); });
}

bool AbstractUiDownloadsTracker::hasDownloadsToStop() const
{
    return countInPlace([this](const auto& sets) { return anyNotIgnored(sets.canBeStoppedByUser, sets.missingAllFiles); });
}

QVariantList AbstractUiDownloadsTracker::runningIds() const
{
    // The list is not narrowed to downloads without a parent, so it can hold more ids than
    // runningDownloadsCount reports.
    return trackerIdsAsVariants(m_downloadsTracker->runningIds());
}

QVariantList AbstractUiDownloadsTracker::runningIdsWithNoResumeSupport() const
{
    return trackerIdsAsVariants(m_downloadsTracker->runningIdsWithNoResumeSupport());
}

bool AbstractUiDownloadsTracker::isNonFinishedDownload(qlonglong id) const
{
    return m_downloadsTracker->isNonFinishedDownload(id);
}

bool AbstractUiDownloadsTracker::isRunningDownload(qlonglong id) const
{
    return m_downloadsTracker->isRunningDownload(id);
}

void AbstractUiDownloadsTracker::onDownloadsRunning(bool running)
{
    // Stored before the signal, because the property getter returns this field and not the
    // tracker's state.
    m_downloadsRunning = running;
    emit downloadsRunningChanged();
}

void AbstractUiDownloadsTracker::onNonFinishedDownloadsRunning(bool running)
{
    m_nonFinishedDownloadsRunning = running;
    emit nonFinishedDownloadsRunningChanged();
}

void AbstractUiDownloadsTracker::onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                QList<quint64> currentFlags)
{
    constexpr quint64 remoteResourceChangedFlag = 0x400000;
    // The three lists are parallel, one entry per download; the shortest length bounds the loop so
    // that no index runs past an end.
    const qsizetype n = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    for (qsizetype i = 0; i < n; ++i) {
        // Only a bit that has just been set goes further: previous 0 and current 0x400000 passes,
        // while a bit set in both, or now cleared, is skipped.
        if (!(currentFlags[i] & remoteResourceChangedFlag) || (prevFlags[i] & remoteResourceChangedFlag))
            continue;
        bool shown = false;
        {
            // The lock is held in this inner block only and is released before the signal, so
            // slots do not run under it. A download the keeper no longer has gives a null
            // reference and is not announced.
            const auto lock = m_infosKeeper->readLock();
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRefNoLock(ids[i]);
            shown = !ref.isNull() && ref.info()->createdBy == 1;
        }
        if (shown)
            emit remoteResourceChanged(ids[i]);
    }
}

void AbstractUiDownloadsTracker::onDownloadsFinished(QList<qint64> ids)
{
    for (qint64 id : ids)
        emit downloadFinished(id);
}

void AbstractUiDownloadsTracker::onMissingAllFilesIdsChanged()
{
    // A running timer is not restarted. Restarting it would push the notice back with every batch,
    // so a steady stream of changes could delay it until the stream ended.
    if (!m_missingFilesNotice.isActive())
        m_missingFilesNotice.start();
}

void AbstractUiDownloadsTracker::noticeMissingFilesChange()
{
    emit missingFilesDownloadsCountChanged();
    // With the switch off, missing files do not affect the other answers, so only the
    // missing-files count is announced.
    if (m_ignoreDownloadsWithMissingFiles)
        emitIgnoredDependentSignals();
}
