/*
 * Restarts downloads that ended with a retryable error, after growing delays, and stores each
 * series in a database table. A download's end either forgets its record or schedules the next
 * try. A single-shot timer then runs processRecords(), which starts the tries that are due, drops
 * ended series and rearms itself while records remain. m_mutex guards the records, the allowed
 * errors and the writer; signals are emitted and downloads started after it is released.
 */
#include "abstractdownloadsautoretrymanager.h"

#include "app/qt/abstracterror.h"
#include "data/qt/qtunsharedcopy.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadsautoretriessqltable.h"
#include "qt/db/downloads/downloadserrorsallowedtoautoretrysqltable.h"
#include "qtapplogstream.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The first two bits are tested in the download's persistent flags, the third in its run-time
// flags.
constexpr quint64 kRetryNeverFlag = 0x100000;
constexpr quint64 kRetryFinishedFlag = 0x2;
constexpr quint64 kRetryAllowedIgnoringErrorFlag = 0x400;
constexpr int kRetryNoResume = 2;
// A try that has not failed again within this many seconds ends its series.
constexpr qint64 kRetrySeriesLapseSeconds = 420;
// A series that has started this many tries is given up at its next failure.
constexpr int kRetryMaxTries = AbstractDownloadsAutoRetryManager::FastTries +
                               AbstractDownloadsAutoRetryManager::HourlyTries +
                               AbstractDownloadsAutoRetryManager::DailyTries;

bool isRetryNetworkCodeRefused(int code)
{
    // SSL handshake, proxy and site credentials, access denied: a question
    // or the user's choice decides those.
    return code == 6 || code == 105 || code == 201 || code == 204;
}

bool isRetryHttpCodeAllowed(int code)
{
    // Server errors and 408, a request timeout, may pass by themselves; a code such as 404 is
    // retried only if the user allowed it.
    return (code >= 500 && code <= 599) || code == 408;
}

} // namespace

AbstractDownloadsAutoRetryManager::AbstractDownloadsAutoRetryManager(
    QSharedPointer<AbstractSqlDatabaseManager> database, QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_topmostLogics(std::move(topmostLogics)), m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_recordsTable(QSharedPointer<AbstractDownloadsAutoRetriesSqlTable>::create(database)),
      m_allowedErrorsTable(QSharedPointer<DownloadsErrorsAllowedToAutoRetrySqlTable>::create(database))
{
    DownloadErrorAllowedToAutoRetry::registerMetaType();
    // Series stored earlier continue with their counts. The timer is not started here: enable() or
    // a newly scheduled retry does that.
    m_records = m_recordsTable->readAll();
    m_userAllowedErrors = m_allowedErrorsTable->readAll();
    m_passTimer = new QTimer(this);
    m_passTimer->setSingleShot(true);
    m_passTimer->setInterval(PassIntervalMs);
    connect(m_passTimer, &QTimer::timeout, this, &AbstractDownloadsAutoRetryManager::processRecords);
    // The connection is made only here, so the downloads manager must already exist for ends to be
    // noticed.
    if (const auto p = pack())
        // Only a run's end may start a series, handled a turn later once the
        // download's error is set: a start was posted (its two arguments
        // copied) to be dropped at once, two posts a run.
        connect(
            p.data(), &AbstractDownloadsPack::downloadRunning, this,
            [this](qint64 id, bool running) {
                if (!running)
                    QMetaObject::invokeMethod(this, [this, id] { onDownloadEnded(id); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    if (m_infosKeeper)
        connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
                &AbstractDownloadsAutoRetryManager::onInfosRemoved);
}

AbstractDownloadsAutoRetryManager::~AbstractDownloadsAutoRetryManager() = default;

void AbstractDownloadsAutoRetryManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void AbstractDownloadsAutoRetryManager::setPassIntervalMs(int ms)
{
    m_passTimer->setInterval(ms);
}

QDateTime AbstractDownloadsAutoRetryManager::now() const
{
    // Scheduling and the timer pass both take the time from here, so a clock that was set governs
    // the due times as well as their comparison.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QSharedPointer<AbstractDownloadsPack> AbstractDownloadsAutoRetryManager::pack() const
{
    // Null while there is no downloads manager; callers check for it.
    const auto manager = m_topmostLogics ? m_topmostLogics->downloadsManager() : nullptr;
    return manager ? manager->pack() : nullptr;
}

QSet<DownloadErrorAllowedToAutoRetry> AbstractDownloadsAutoRetryManager::userDefinedAllowedErrors() const
{
    QMutexLocker lock(&m_mutex);
    return qtUnsharedCopy(m_userAllowedErrors);
}

QList<qint64> AbstractDownloadsAutoRetryManager::downloadsIdsToAutoRetry() const
{
    QMutexLocker lock(&m_mutex);
    // Lists scheduled tries as well as started ones whose series has not ended yet.
    return m_records.keys();
}

DownloadAutoRetryState AbstractDownloadsAutoRetryManager::autoRetryRecord(qint64 id) const
{
    QMutexLocker lock(&m_mutex);
    return m_records.value(id);
}

bool AbstractDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(const AbstractError& error)
{
    // Judges by the built-in rules alone, without the user's list; categories other than the two
    // below are refused.
    if (error.code == 0)
        return false;
    if (error.category == "QtNetworkError")
        return !isRetryNetworkCodeRefused(error.code);
    if (error.category == "HttpError")
        return isRetryHttpCodeAllowed(error.code);
    return false;
}

qint64 AbstractDownloadsAutoRetryManager::retryDelaySeconds(int retryCount)
{
    const int c = std::max(retryCount, 0);
    // The fast phase waits for squares of the try's number, 1, 4 and 9 seconds for counts 0, 1 and
    // 2, and at most 60.
    if (c < FastTries)
        return std::min<qint64>(qint64(std::pow(double(c + 1), 2.0)), 60);
    // Counting starts anew in each slow phase: the first hourly try waits 3600 seconds and the
    // second 7200; the daily ones wait 86400 and 172800.
    if (c < FastTries + HourlyTries)
        return qint64(c - FastTries + 1) * 3600;
    return qint64(c - FastTries - HourlyTries + 1) * 86400;
}

// The caller must hold m_mutex, because the user's allowed errors are read here without locking.
bool AbstractDownloadsAutoRetryManager::isDownloadErrorAutoRetryAllowed(const AbstractDownloadPersistentInfo& info) const
{
    const AbstractError& e = info.lastError;
    if (info.resumeSupport == kRetryNoResume || e.code == 0)
        return false;
    // What the record itself counts as no error is never retried.
    if (e.code == 4 && e.category == "GenericError")
        return false;
    if (e.category == "QtNetworkError" && !isRetryNetworkCodeRefused(e.code))
        return true;
    if (e.category == "HttpError" && isRetryHttpCodeAllowed(e.code))
        return true;
    // Asked last, the user's list can allow codes the built-in rules refuse, such as
    // QtNetworkError 201, but not a download ruled out by the checks above.
    return m_userAllowedErrors.contains({QString::fromStdString(e.category), e.code});
}

void AbstractDownloadsAutoRetryManager::onDownloadEnded(qint64 id)
{
    const auto p = pack();
    // The call was queued, so the download may be gone by now; that counts as no candidate.
    const auto d = p ? p->download(id) : nullptr;
    bool candidate = false;
    AbstractDownloadPersistentInfo info;
    // A download that ended without an error is no candidate: its record is not copied.
    if (d && d->lastError().code != 0) {
        info = d->info();
        const int forbidCount = m_runTimeInfos ? m_runTimeInfos->info(id).forbidAutoRetryCount : 0;
        candidate = !(info.flags & kRetryNeverFlag) && !(info.flags & kRetryFinishedFlag) && forbidCount == 0;
    }
    // A download that ended without error comes here too, and a later failure then starts a new
    // series at count 0.
    if (!candidate) {
        forgetRecord(id);
        return;
    }
    // Starts as true so that an error that may not be retried is treated like a used-up series:
    // the record is forgotten.
    bool exhausted = true;
    {
        QMutexLocker lock(&m_mutex);
        if (isDownloadErrorAutoRetryAllowed(info))
            exhausted = m_records.value(id).retryCount >= kRetryMaxTries;
    }
    // While retrying is disabled, an existing record stays as it is and nothing is scheduled.
    if (exhausted)
        forgetRecord(id);
    else if (m_enabled)
        scheduleRetry(id);
}

void AbstractDownloadsAutoRetryManager::scheduleRetry(qint64 id)
{
    const auto p = pack();
    const auto d = p ? p->download(id) : nullptr;
    const qint64 downloaded = d ? d->info().bytesDownloaded(false) : 0;
    bool isNew = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_records.find(id);
        if (it == m_records.end()) {
            it = m_records.insert(id, DownloadAutoRetryState());
            isNew = true;
        }
        DownloadAutoRetryState& record = it.value();
        // A try already planned keeps its time, so a further end does not push it back.
        if (record.scheduled)
            return;
        record.scheduled = true;
        // Compared with the bytes at the last fresh start, not at the last try, so small gains
        // over several tries add up.
        if (d && downloaded > record.bytesDownloaded + ProgressToStartOver) {
            // It made progress: the series starts over.
            record.bytesDownloaded = downloaded;
            record.retryCount = 0;
        }
        // The count holds the tries already started; it is raised in processRecords(), not here.
        const qint64 delay = retryDelaySeconds(record.retryCount);
        record.retryTime = now().addSecs(delay);
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoRetryManager]: download " << id << " retried in " << delay
                        << " s (try " << record.retryCount + 1 << ")";
        saveRecordRow(id, record);
    }
    startProcessTimer();
    if (isNew)
        emit downloadsIdsToAutoRetryChanged();
}

void AbstractDownloadsAutoRetryManager::startProcessTimer()
{
    // One timer serves all records. Starting it again while it runs would delay the pass, perhaps
    // over and over. A due try waits for the next pass.
    if (m_timerArmed)
        return;
    m_timerArmed = true;
    m_passTimer->start();
}

void AbstractDownloadsAutoRetryManager::processRecords()
{
    // Cleared first so that this pass can arm the timer again at its end.
    m_timerArmed = false;
    // The timer is not rearmed while disabled; enable(true) starts it again.
    if (!m_enabled)
        return;
    const QDateTime current = now();
    const auto p = pack();
    const QSet<qint64> running = p ? p->runningDownloadsIds() : QSet<qint64>();
    QList<qint64> toStart;
    bool removedAny = false;
    bool remain = false;
    {
        // infoRefNoLock() relies on this lock being held for the whole loop. It is taken before
        // m_mutex, and code that needs both must keep that order.
        const auto readLock = m_infosKeeper->readLock();
        QMutexLocker lock(&m_mutex);
        for (auto it = m_records.begin(); it != m_records.end();) {
            const qint64 id = it.key();
            DownloadAutoRetryState& record = it.value();
            bool remove = false;
            // A running download is not judged by its last error. One that stands still loses its
            // record when its info is gone or its error may no longer be retried.
            if (!running.contains(id)) {
                const auto ref = m_infosKeeper->infoRefNoLock(id);
                remove = ref.isNull() || !isDownloadErrorAutoRetryAllowed(*ref.info());
            }
            if (!remove && !record.scheduled) {
                // Not scheduled means a try was started at retryTime. One started at 12:00:00 is
                // kept at 12:06:59 and dropped at 12:07:00, so a failure in between continues the
                // series. An invalid time, or one ahead of the clock, also ends it.
                remove = !record.retryTime.isValid() || record.retryTime > current ||
                         record.retryTime.secsTo(current) >= kRetrySeriesLapseSeconds;
            } else if (!remove && record.retryTime <= current) {
                const auto runTime = m_runTimeInfos ? m_runTimeInfos->info(id)
                                                    : AbstractDownloadsRunTimeInfosKeeper::Info();
                // If the run-time state does not permit a start now, the record stays scheduled
                // and is looked at again in the next pass.
                if ((runTime.flags & kRetryAllowedIgnoringErrorFlag) && runTime.forbidAutoRetryCount <= 0) {
                    // Marks the try as started now. The count is raised and saved before the
                    // start, so the next failure gets the following delay.
                    record.scheduled = false;
                    ++record.retryCount;
                    record.retryTime = current;
                    saveRecordRow(id, record);
                    // Only collected here: starting waits until both locks are released, since it
                    // may lead back into this object.
                    toStart.append(id);
                }
            }
            if (remove) {
                removeRecordRow(id);
                // erase() returns the next element, so only the other branch moves the iterator
                // on.
                it = m_records.erase(it);
                removedAny = true;
            } else {
                ++it;
            }
        }
        remain = !m_records.isEmpty();
    }
    for (qint64 id : std::as_const(toStart)) {
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoRetryManager]: retrying download " << id;
        m_topmostLogics->startDownload(id, false, false, false, false);
    }
    // Started tries need further passes as well, to find out when their series has lapsed.
    if (remain)
        startProcessTimer();
    if (removedAny)
        emit downloadsIdsToAutoRetryChanged();
}

void AbstractDownloadsAutoRetryManager::enable(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    bool any = false;
    {
        QMutexLocker lock(&m_mutex);
        any = !m_records.isEmpty();
    }
    // Records kept from before get a pass. Disabling leaves a running timer alone, and its pass
    // returns at once.
    if (m_enabled && any)
        startProcessTimer();
}

void AbstractDownloadsAutoRetryManager::allowError(DownloadErrorAllowedToAutoRetry e, bool allow)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, e, allow] { allowError(e, allow); }, Qt::QueuedConnection);
        return;
    }
    if (!e.isValid())
        return;
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        // Tells whether the set would really change, so a repeated call neither writes a row nor
        // emits the signal.
        changed = allow ? !m_userAllowedErrors.contains(e) : m_userAllowedErrors.contains(e);
        if (changed) {
            if (allow)
                m_userAllowedErrors.insert(e);
            else
                m_userAllowedErrors.remove(e);
        }
    }
    if (!changed)
        return;
    // It takes m_mutex itself, so it is called after the block above has released it.
    writeAllowedErrorRow(e, allow);
    emit userDefinedAllowedErrorsChanged();
}

void AbstractDownloadsAutoRetryManager::forgetDownloadIdToAutoRetry(qlonglong id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id] { forgetDownloadIdToAutoRetry(id); }, Qt::QueuedConnection);
        return;
    }
    forgetRecord(id);
}

void AbstractDownloadsAutoRetryManager::forgetRecord(qint64 id)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_mutex);
        // An id without a record causes no row removal and no signal.
        removed = m_records.remove(id) > 0;
        if (removed)
            removeRecordRow(id);
    }
    if (removed)
        emit downloadsIdsToAutoRetryChanged();
}

void AbstractDownloadsAutoRetryManager::onInfosRemoved(const QList<qint64>& ids)
{
    QMutexLocker lock(&m_mutex);
    for (qint64 id : ids) {
        // The row goes with the record, so readAll() does not bring back a series for a removed
        // download.
        if (m_records.remove(id) > 0)
            removeRecordRow(id);
    }
}

void AbstractDownloadsAutoRetryManager::setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes)
{
    // The pointer is exchanged under m_mutex because the row functions read it under the same
    // mutex.
    QMutexLocker lock(&m_mutex);
    m_writes = std::move(writes);
}

void AbstractDownloadsAutoRetryManager::saveRecordRow(qint64 id, const DownloadAutoRetryState& record)
{
    using Table = AbstractDownloadsAutoRetriesSqlTable;
    // The caller holds m_mutex, which guards m_writes. The record is captured by value, so the
    // write does not depend on the entry still being in the hash.
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_recordsTable,
                                         [id, record](Table& table) { return table.save(id, record); });
}

void AbstractDownloadsAutoRetryManager::removeRecordRow(qint64 id)
{
    using Table = AbstractDownloadsAutoRetriesSqlTable;
    // Needs m_mutex held by the caller, as when saving.
    AbstractSqlLaterWrites::write<Table>(m_writes.data(), m_recordsTable, [id](Table& table) { return table.remove(id); });
}

void AbstractDownloadsAutoRetryManager::writeAllowedErrorRow(const DownloadErrorAllowedToAutoRetry& error, bool allow)
{
    using Table = DownloadsErrorsAllowedToAutoRetrySqlTable;
    QSharedPointer<AbstractSqlLaterWrites> writes;
    {
        QMutexLocker lock(&m_mutex);
        // The copy keeps the writer alive after the mutex is released, even if setLaterWrites()
        // replaces it meanwhile.
        writes = m_writes;
    }
    AbstractSqlLaterWrites::write<Table>(writes.data(), m_allowedErrorsTable, [error, allow](Table& table) {
        return allow ? table.save(error) : table.remove(error);
    });
}
