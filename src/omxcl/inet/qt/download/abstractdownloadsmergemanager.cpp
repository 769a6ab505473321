/*
 * Holds new downloads that duplicate an existing one until a single question about them is
 * answered or times out. startMerge opens a record under the existing id and asks the chooser;
 * later duplicates of that id join the record. The answer takes the record out, merges at most one
 * new download through mergeInto, and reports all the waiting ones with the same result. The timer
 * path ends a record as aborted instead. Whichever path removes the record first decides, so a
 * download is not reported twice for one question.
 */
#include "inet/qt/download/abstractdownloadsmergemanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "qtapplogstream.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

const char* const kMergeLog = "[AbstractDownloadsMergeManager] ";

// Milliseconds since the first call, which starts the timer and so returns about 0. Only
// differences between two readings mean anything.
qint64 mergeSteadyClock()
{
    static QElapsedTimer timer;
    // Starts the timer once, during static initialisation, so elapsed() is not called on a timer
    // that was never started.
    static const bool started = (timer.start(), true);
    Q_UNUSED(started);
    return timer.elapsed();
}

} // namespace

AbstractDownloadsMergeManager::AbstractDownloadsMergeManager(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser,
    QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics, int abortTimeout, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_downloadsManager(std::move(downloadsManager)),
      m_chooser(std::move(chooser)), m_topmostLogics(std::move(topmostLogics)), m_abortTimeout(abortTimeout),
      m_clock(mergeSteadyClock)
{
    AbstractDownloadMergeTaskOptions::registerMetaType();
    if (m_chooser)
        connect(m_chooser.data(), &AbstractDownloadsMergeOptionsChooser::choosen, this,
                &AbstractDownloadsMergeManager::onMergeOptionsChoosen);
}

AbstractDownloadsMergeManager::~AbstractDownloadsMergeManager() = default;

void AbstractDownloadsMergeManager::setClock(Clock clock)
{
    // An empty clock restores the steady one, because calling an empty std::function would throw.
    // Records already open keep the start times of the former clock, so change clocks before the
    // first question.
    m_clock = clock ? std::move(clock) : Clock(mergeSteadyClock);
}

void AbstractDownloadsMergeManager::startMerge(qint64 existingDownloadId, CompareDownloadsResult cdr,
                                               QSharedPointer<AbstractDownload> newDownload)
{
    if (!newDownload)
        return;
    OMX_LOG_DEFAULT << kMergeLog << "download already exists: #" << newDownload->id() << " --> #"
                    << existingDownloadId;
    // operator[] inserts a null pointer for an id that has no record yet; this is how a new
    // question is told from an open one.
    QSharedPointer<MergeRecord>& record = m_records[existingDownloadId];
    const bool questionOpen = !record.isNull();
    if (!record)
        record = QSharedPointer<MergeRecord>::create();
    record->newDownloads.append(newDownload);
    if (questionOpen)
        return; // the open question's answer serves this download too

    OMX_LOG_DEFAULT << kMergeLog << "sending <choose> request";
    const AbstractDownloadPersistentInfo info =
        m_infosKeeper ? m_infosKeeper->info(existingDownloadId) : AbstractDownloadPersistentInfo();
    AbstractDownloadMergeTaskOptions all;
    // `all` says what may be offered, `chosen` what is preselected. Starting is not offered for a
    // finished download, and adding beside the existing one is not offered when both are the same
    // by guid.
    all.start = !info.isFinished();
    all.dontMergeJustAddNew = cdr != CdrSameByGuid;
    AbstractDownloadMergeTaskOptions chosen;
    chosen.start = all.start;
    if (!newDownload->acquireDownloadsMergeOptions(info, all.mo, chosen.mo))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: newDownload->acquireDownloadsMergeOptions( info, moAll.mo, moChoosen.mo), "
                        << OMX_SOURCE;
    // Recorded even with timeout 0, so that a timeout set later can count from the moment the
    // question was asked.
    record->startedAt = m_clock();
    if (m_abortTimeout != 0)
        scheduleTimeOutCheck();
    // Comes last because a chooser may answer from inside choose(): the record must already be
    // complete for onMergeOptionsChoosen to find it.
    if (m_chooser)
        m_chooser->choose(newDownload->id(), existingDownloadId, chosen, all);
}

void AbstractDownloadsMergeManager::setAbortTimeout(int msec)
{
    // m_abortTimeout and m_records have no mutex, so a call from another thread is queued to the
    // object's own thread and takes effect later.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, msec] { setAbortTimeout(msec); }, Qt::QueuedConnection);
        return;
    }
    m_abortTimeout = msec;
    // Questions asked while the timeout was 0 have no check scheduled. One asked at 1000 with the
    // timeout set to 5000 at 4000 is aborted by the check at about 6000, not 9000.
    if (m_abortTimeout != 0 && !m_records.isEmpty())
        scheduleTimeOutCheck();
}

void AbstractDownloadsMergeManager::onMergeOptionsChoosen(qint64, qint64 existingDownloadId, bool abort,
                                                          AbstractDownloadMergeTaskOptions choosenOptions)
{
    // Taken out before anything is emitted: a second answer finds nothing, and a mergeFinished
    // handler that calls startMerge for the same id opens a fresh question.
    const QSharedPointer<MergeRecord> record = m_records.take(existingDownloadId);
    if (!record)
        return; // answered or timed out already
    OMX_LOG_DEFAULT << kMergeLog << "got <choose> response for all #X --> #" << existingDownloadId
                    << " downloads (abort: " << (abort ? 1 : 0)
                    << ", merge: " << (choosenOptions.dontMergeJustAddNew ? 0 : 1) << ")";
    bool isMerged = false;
    bool mergeFailed = false;
    if (!abort && !choosenOptions.dontMergeJustAddNew && !record->newDownloads.isEmpty()) {
        // Only the first waiting download is merged; the others share its result flags.
        isMerged = mergeInto(existingDownloadId, record->newDownloads.first(), choosenOptions, mergeFailed);
        // Starts the existing download only after a successful merge, and not when a restart was
        // chosen.
        if (isMerged && !mergeFailed && !choosenOptions.restart && choosenOptions.start && m_topmostLogics)
            m_topmostLogics->startDownload(existingDownloadId, true, true, false, false);
    }
    for (const QSharedPointer<AbstractDownload>& d : std::as_const(record->newDownloads))
        emit mergeFinished(existingDownloadId, d, isMerged, mergeFailed, choosenOptions.dontMergeJustAddNew, abort);
}

// Tries the live download first, then the stored record. Returns true when either was found, even
// if merging into it failed; mergeFailed tells the two apart.
bool AbstractDownloadsMergeManager::mergeInto(qint64 existingDownloadId,
                                              const QSharedPointer<AbstractDownload>& newDownload,
                                              const AbstractDownloadMergeTaskOptions& options, bool& mergeFailed)
{
    const QSharedPointer<AbstractDownload> live =
        m_downloadsManager && m_downloadsManager->pack() ? m_downloadsManager->pack()->download(existingDownloadId)
                                                          : QSharedPointer<AbstractDownload>();
    if (live) {
        mergeFailed = !live->mergeIntoThisDownload(newDownload->info(), options.mo);
        return true;
    }
    if (m_infosKeeper) {
        bool found = false;
        {
            // The inner braces release the write lock before notifyChangedOutside is called below.
            auto lock = m_infosKeeper->writeLock();
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->rwInfoRefNoLock(existingDownloadId);
            if (AbstractDownloadPersistentInfo* info = ref.rwInfo()) {
                found = true;
                // With no live object, the new download itself writes its data into the stored
                // record of the existing one.
                mergeFailed = !newDownload->mergeIntoOtherDownload(*info, options.mo);
            }
        }
        if (found) {
            if (!mergeFailed)
                m_infosKeeper->notifyChangedOutside({existingDownloadId}, false);
            return true;
        }
    }
    // The existing download went while the user was asked: nothing was merged,
    // so the new downloads are reported unmerged and failed and get added.
    OMX_LOG_DEFAULT << kMergeLog << "download #" << existingDownloadId << " is gone, nothing merged";
    mergeFailed = true;
    return false;
}

void AbstractDownloadsMergeManager::checkTimedOutRecords()
{
    // The timeout may have been set to 0, or the last question answered, since this check was
    // scheduled; the chain of checks then ends here.
    if (m_abortTimeout == 0 || m_records.isEmpty())
        return;
    const qint64 now = m_clock();
    // Expired records are collected and erased first. abortChoose and the mergeFinished handlers
    // may come back into this object and change m_records, which would break a running iteration.
    QList<std::pair<qint64, QSharedPointer<MergeRecord>>> timedOut;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (now - it.value()->startedAt >= m_abortTimeout) {
            timedOut.append({it.key(), it.value()});
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [existingId, record] : std::as_const(timedOut)) {
        OMX_LOG_DEFAULT << kMergeLog << "<choose> request has timed out for all #X --> #" << existingId;
        // The first new download's id is the one choose() was called with, so this pair names the
        // question being withdrawn.
        if (m_chooser && !record->newDownloads.isEmpty())
            m_chooser->abortChoose(record->newDownloads.first()->id(), existingId);
        // Reported as aborted, with neither a merge nor a plain add.
        for (const QSharedPointer<AbstractDownload>& d : std::as_const(record->newDownloads))
            emit mergeFinished(existingId, d, false, false, false, true);
    }
    if (!m_records.isEmpty())
        scheduleTimeOutCheck();
}

void AbstractDownloadsMergeManager::scheduleTimeOutCheck()
{
    // Checks come at most a second apart, so an abort can be late by up to about that much: with a
    // timeout of 2500 they run near 1000, 2000 and 3000, and the third one aborts. Callers rule
    // out timeout 0, which would fire at once.
    QTimer::singleShot(std::min(m_abortTimeout, 1000), this, &AbstractDownloadsMergeManager::checkTimedOutRecords);
}
