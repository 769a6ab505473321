/*
 * Folds the two records of a download into one summary, then folds many summaries into one that
 * reads like a single download. The update methods overwrite fields from a record, report whether
 * anything differed, and then refresh the size flags that the effective sizes depend on. Merging
 * goes through add(), which sums amounts, combines flags and hands errors, locks and resume
 * support to helpers with their own precedence rules. Some of those rules depend on the order of
 * merging.
 */
#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include "inet/qt/download/qtconnectionsmap.h"

namespace {

// Tested in the persistent record's flags, and counted only while that record's resumeSupport is
// 0.
constexpr quint64 ResumeSupportAssumedBit = 0x8000;

// T is deduced from both arguments, so the value must have exactly the field's type; a flag test
// is therefore turned into a bool before it is passed in.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// With 30 of -1 plus 10 of 100, the total becomes 30 + 100 = 130 and done becomes 40. With 20 of
// 100 plus 5 of -1, the result is 25 of 105.
void AbstractDownloadSummInfo::addProgress(qint64& done, qint64& total, qint64 otherDone, qint64 otherTotal)
{
    if (total == -1) {
        if (otherTotal != -1)
            total = done + otherTotal;
    } else {
        total += otherTotal == -1 ? otherDone : otherTotal;
    }
    // Must come last: the unknown-total branch needs done as it was before this part was added.
    done += otherDone;
}

// Code 0 means no error, so such an item never clears an error already merged, however recent its
// time is.
void AbstractDownloadSummInfo::mergeError(AbstractError& error, QDateTime& errorTime, const AbstractError& otherError,
                                          const QDateTime& otherErrorTime)
{
    if (otherError.code == 0)
        return;
    if (error.code == 0 || errorTime < otherErrorTime) {
        error = otherError;
        errorTime = otherErrorTime;
    }
}

bool AbstractDownloadSummInfo::updateByPersistentInfo(const AbstractDownloadPersistentInfo& info)
{
    // The results are joined with |= and not ||, because || would skip the remaining assignments
    // after the first change.
    bool changed = false;
    changed |= assign(size, info.totalSize(false, true, true));
    changed |= assign(selectedSize, info.totalSize(true, true, true));
    changed |= assign(bytesDownloaded, info.bytesDownloaded(false));
    changed |= assign(selectedBytesDownloaded, info.bytesDownloaded(true));
    changed |= assign(bytesUploaded, info.tbu2c);
    changed |= assign(finished, info.isFinishedFinalDownload());
    const bool started = (info.flags & AbstractDownloadPersistentInfo::FlagFinishedWithNoError) && !info.hasError();
    changed |= assign(startedFinished, started);
    // Both flags get the same value here; startFlag() later picks one by the finished state, and
    // add() passes on only the one that matches it.
    changed |= assign(startedUnfinished, started);
    // A new description of the same error is a change the views must show.
    if (error.code != info.lastError->code || error.category != info.lastError->category
        || error.source != info.lastError->source || error.description != info.lastError->description) {
        error = info.lastError;
        changed = true;
    }
    changed |= assign(errorTime, info.lastErrorTime);
    changed |= assign(resumeSupport, info.resumeSupport);
    changed |= assign(resumeSupportAssumed, info.resumeSupport == 0 && (info.flags & ResumeSupportAssumedBit));
    changed |= assign(hasCreatedFiles, info.hasCreatedSelectedFile());
    if (!changed)
        return false;
    // Reads finished and size, so it has to run after both were assigned above.
    updateSizeKnowledge();
    return true;
}

bool AbstractDownloadSummInfo::updateByRunTimeInfo(const AbstractDownloadRunTimeInfo& rt)
{
    bool changed = false;
    changed |= assign(live, rt.live);
    changed |= assign(animated, bool(rt.flags & AbstractDownloadRunTimeInfo::FlagAnimated));
    // One download has a single missing flag, so "all" and "some" start out equal; they can only
    // diverge once add() merges several downloads.
    const bool missing = rt.flags & AbstractDownloadRunTimeInfo::FlagMissingFiles;
    if (allFilesMissing != missing || someFilesMissing != missing) {
        allFilesMissing = someFilesMissing = missing;
        changed = true;
    }
    changed |= assign(lockReason, rt.lockReason);
    if (lockOperation.differsFrom(rt.lockOperation)) {
        lockOperation = rt.lockOperation;
        changed = true;
    }
    changed |= assign(allFilesTypes, rt.allFilesTypes);
    const bool autoStart = rt.flags & AbstractDownloadRunTimeInfo::FlagAutoStartAllowed;
    if (autoStartFinished != autoStart || autoStartUnfinished != autoStart) {
        autoStartFinished = autoStartUnfinished = autoStart;
        changed = true;
    }
    if (!changed)
        return false;
    updateSizeKnowledge();
    return true;
}

// Merges into whatever this summary already holds, so the starting value matters: finished is
// false by default and can only stay true, never become true, here. A group meant to end up
// finished must start from a finished item or have the flag set beforehand.
void AbstractDownloadSummInfo::add(const AbstractDownloadSummInfo& other, quint64 options)
{
    // An item that isn't running adds nothing to the live state, not even its speeds or task
    // progress.
    if (other.live->running) {
        const AbstractDownloadLiveState& theirs = other.live;
        AbstractDownloadLiveState& own = live.edit();
        // A group is stopping only while every running item is.
        if (!own.running) {
            own.running = true;
            own.stopping = theirs.stopping;
        } else if (!theirs.stopping) {
            own.stopping = false;
        }
        own.downloadSpeed += theirs.downloadSpeed;
        own.uploadSpeed += theirs.uploadSpeed;
        own.payloadDownloadSpeed += theirs.payloadDownloadSpeed;
        own.payloadUploadSpeed += theirs.payloadUploadSpeed;
        own.tasks |= theirs.tasks;
        for (auto it = theirs.tasksProgress.cbegin(); it != theirs.tasksProgress.cend(); ++it) {
            auto mine = own.tasksProgress.find(it.key());
            if (mine == own.tasksProgress.end())
                own.tasksProgress.insert(it.key(), it.value());
            else
                addProgress(mine->first, mine->second, it->first, it->second);
        }
        applyConnectionsDelta(own.connections, theirs.connections, true);
    }

    animated |= other.animated;

    if (other.hasCreatedFiles) {
        // hasCreatedFiles is read before it is set below: the first item with created files
        // decides allFilesMissing alone, and later ones are ANDed in. Items without created files
        // are left out, so they can't turn "all missing" to false.
        allFilesMissing = hasCreatedFiles ? (allFilesMissing && other.allFilesMissing) : other.allFilesMissing;
        someFilesMissing |= other.someFilesMissing;
        hasCreatedFiles = true;
    }

    addProgress(bytesDownloaded, size, other.bytesDownloaded, other.size);
    addProgress(selectedBytesDownloaded, selectedSize, other.selectedBytesDownloaded, other.selectedSize);
    bytesUploaded += other.bytesUploaded;

    finished = finished && other.finished;

    // The flag raised follows the merged item's own finished state, not the group's, so a mixed
    // group can hold both kinds until clearOtherStateFlags() drops one.
    if (!(options & KeepStartedFinished) && other.finished && other.startedFinished)
        startedFinished = true;
    if (!(options & KeepStartedUnfinished) && !other.finished && other.startedUnfinished)
        startedUnfinished = true;
    if (!(options & KeepAutoStartFinished) && other.finished && other.autoStartFinished)
        autoStartFinished = true;
    if (!(options & KeepAutoStartUnfinished) && !other.finished && other.autoStartUnfinished)
        autoStartUnfinished = true;

    mergeError(error, errorTime, other.error, other.errorTime);

    addLockOf(other);

    allFilesTypes |= other.allFilesTypes;

    if (other.countsForResumeSupport())
        addResumeSupportOf(other);

    sizeKnownUnfinished |= other.sizeKnownUnfinished;
    sizeUnknownUnfinished |= other.sizeUnknownUnfinished;
}

// The first non-empty reason merged becomes the group's, and items locked for another reason are
// then ignored, so the result depends on the order of merging.
void AbstractDownloadSummInfo::addLockOf(const AbstractDownloadSummInfo& other)
{
    // Lock progress is summed only over items locked for the same reason.
    if (lockReason.isEmpty() && !other.lockReason.isEmpty())
        lockReason = other.lockReason;
    if (!lockReason.isEmpty() && lockReason == other.lockReason) {
        lockOperation.running = lockOperation.running || other.lockOperation.running;
        addProgress(lockOperation.currentProgress, lockOperation.totalProgress, other.lockOperation.currentProgress,
                    other.lockOperation.totalProgress);
        mergeError(lockOperation.error, lockOperation.errorTime, other.lockOperation.error,
                   other.lockOperation.errorTime);
    }
}

// Absent (2) is final: neither branch replaces it. A present (1) group drops to the other's 0 or 2
// unless that item's support is assumed. An unknown group takes over 2, but takes over 1 only
// while its own support is assumed, and then stops being assumed.
void AbstractDownloadSummInfo::addResumeSupportOf(const AbstractDownloadSummInfo& other)
{
    if (resumeSupport == 0) {
        if (other.resumeSupport == 2 || (other.resumeSupport == 1 && resumeSupportAssumed)) {
            resumeSupport = other.resumeSupport;
            resumeSupportAssumed = false;
        }
    } else if (resumeSupport == 1 && other.resumeSupport != 1 && !other.resumeSupportAssumed) {
        resumeSupport = other.resumeSupport;
    }
}

// Leaves only the flags startFlag() would read for the current finished state.
void AbstractDownloadSummInfo::clearOtherStateFlags()
{
    if (finished) {
        startedUnfinished = false;
        autoStartUnfinished = false;
    } else {
        startedFinished = false;
        autoStartFinished = false;
    }
}

bool AbstractDownloadSummInfo::startFlag(bool started) const
{
    if (finished)
        return started ? startedFinished : autoStartFinished;
    return started ? startedUnfinished : autoStartUnfinished;
}

// One unfinished item of known size is enough to report the sum, even if others are unknown.
qint64 AbstractDownloadSummInfo::effectiveSize() const
{
    return sizeUnknownUnfinished && !sizeKnownUnfinished ? -1 : size;
}

qint64 AbstractDownloadSummInfo::effectiveSelectedSize() const
{
    return sizeUnknownUnfinished && !sizeKnownUnfinished ? -1 : selectedSize;
}

// A size of 0 counts as unknown, the same as -1, and a finished download sets neither flag.
void AbstractDownloadSummInfo::updateSizeKnowledge()
{
    sizeKnownUnfinished = !finished && size > 0;
    sizeUnknownUnfinished = !finished && size <= 0;
}
