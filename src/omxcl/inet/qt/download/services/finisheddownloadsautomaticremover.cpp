/*
 * Drops finished downloads from the list through two separate passes, each with its own
 * single-shot timer. In mode 0 the finish signal queues a record with its time, and the short pass
 * removes those old enough. In mode 1 nothing is queued: the long pass scans the finished ids and
 * compares their stored finish times with the kept days and the moment of switching on. Changes of
 * settings clear or stop what belongs to the other mode and start a pass where one is due.
 */
#include "finisheddownloadsautomaticremover.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qtapplogstream.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {
const QString LastTimeEnabledKey = QStringLiteral("FinishedDownloadsAutomaticRemover_LastTimeEnabled");
const QString RemovalReason = QStringLiteral("finished");
constexpr int CreatedByNewDownloadRequest = 1;
}

FinishedDownloadsAutomaticRemover::FinishedDownloadsAutomaticRemover(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsTracker> tracker,
    QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics, QSharedPointer<QtAppMiscDataKeeper> miscData,
    QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_tracker(std::move(tracker)),
      m_topmostLogics(std::move(topmostLogics)),
      m_miscData(std::move(miscData)),
      m_recordsTimer(new QTimer(this)),
      m_infosTimer(new QTimer(this))
{
    // The moment survives a restart through the misc data. A value of another type is ignored,
    // which leaves the time invalid, so the next enabling sets a fresh one.
    if (m_miscData) {
        const QVariant stored = m_miscData->read(LastTimeEnabledKey);
        if (stored.typeId() == QMetaType::QDateTime)
            m_lastTimeEnabled = stored.toDateTime();
    }
    m_recordsTimer->setSingleShot(true);
    m_recordsTimer->setInterval(RecordsPassIntervalMs);
    connect(m_recordsTimer, &QTimer::timeout, this, &FinishedDownloadsAutomaticRemover::processRecords);
    m_infosTimer->setSingleShot(true);
    m_infosTimer->setInterval(InfosPassIntervalMs);
    connect(m_infosTimer, &QTimer::timeout, this, &FinishedDownloadsAutomaticRemover::processInfos);
    // Queued, so the records are taken in only after the tracker's emitting call has returned to
    // the event loop.
    connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
            &FinishedDownloadsAutomaticRemover::onDownloadsFinished, Qt::QueuedConnection);
}

FinishedDownloadsAutomaticRemover::~FinishedDownloadsAutomaticRemover() = default;

void FinishedDownloadsAutomaticRemover::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void FinishedDownloadsAutomaticRemover::setPassIntervals(int recordsMs, int infosMs)
{
    m_recordsTimer->setInterval(recordsMs);
    m_infosTimer->setInterval(infosMs);
}

QDateTime FinishedDownloadsAutomaticRemover::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void FinishedDownloadsAutomaticRemover::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on) {
        // A time loaded by the constructor is kept, so downloads that finished in an earlier
        // session still count. Only without one does the period start now.
        if (!m_lastTimeEnabled.isValid()) {
            m_lastTimeEnabled = now();
            if (!m_miscData || !m_miscData->write(LastTimeEnabledKey, m_lastTimeEnabled))
                OMX_LOG_DEFAULT << "[FinishedDownloadsAutomaticRemover]: ASSERTION FAILED: "
                                   "m_miscData->write( LAST_TIME_ENABLED, m_lastTimeEnabled = "
                                   "QDateTime::currentDateTime())";
        }
        // This also starts the chain: the pass arms its own timer at its end, and nothing else
        // would in mode 1.
        if (m_mode == 1)
            processInfos();
    } else {
        m_records.clear();
        m_recordsTimer->stop();
        m_infosTimer->stop();
        // Forgetting the moment, here and in storage, means that downloads finished while the
        // removal is off are not swept up when it is switched on again.
        m_lastTimeEnabled = QDateTime();
        if (!m_miscData || !m_miscData->remove(LastTimeEnabledKey))
            OMX_LOG_DEFAULT << "[FinishedDownloadsAutomaticRemover]: ASSERTION FAILED: "
                               "m_miscData->remove(LAST_TIME_ENABLED)";
    }
}

void FinishedDownloadsAutomaticRemover::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The records serve mode 0 only; left in place, they would be handled after a later return to
    // that mode.
    if (mode != 0) {
        m_records.clear();
        m_recordsTimer->stop();
    }
    if (mode != 1)
        m_infosTimer->stop();
    if (m_enabled && mode == 1)
        processInfos();
}

void FinishedDownloadsAutomaticRemover::setKeepDays(int days)
{
    if (days <= 0)
        return;
    // Only a shorter period can make more downloads due at once. A longer one is simply read by
    // the next pass.
    const bool shorter = days < m_keepDays;
    m_keepDays = days;
    if (m_enabled && m_mode == 1 && shorter)
        processInfos();
}

// Days and mode are set before the switch, so that a pass started by enabling already uses them.
// For (1, 7) the period becomes 7 days and the mode 1; for (1, 0) the mode becomes 0 and the
// period stays. With 0 first, both stay as they were and the removal goes off.
void FinishedDownloadsAutomaticRemover::applySettings(int autoRemoveFinishedDownloads, int keepDays)
{
    if (autoRemoveFinishedDownloads != 0) {
        if (keepDays != 0)
            setKeepDays(keepDays);
        setMode(keepDays != 0 ? 1 : 0);
    }
    setEnabled(autoRemoveFinishedDownloads != 0);
}

void FinishedDownloadsAutomaticRemover::onDownloadsFinished(QList<qint64> ids)
{
    if (!m_enabled || m_mode != 0)
        return;
    const QDateTime at = now();
    for (qint64 id : std::as_const(ids))
        m_records.append({id, at});
    // A pass already due keeps its time, so steady finishes never hold the earlier ones back.
    if (!m_recordsTimer->isActive())
        m_recordsTimer->start();
}

void FinishedDownloadsAutomaticRemover::processRecords()
{
    if (!m_enabled || m_mode != 0)
        return;
    QList<qint64> toRemove;
    {
        const auto lock = m_infosKeeper->readLock();
        const QDateTime current = now();
        // Records are appended as downloads finish, so the oldest is in front and the first one
        // too young ends the loop. With finishes at 0 and 900 ms, a pass at 1000 ms takes the
        // first; the second, 100 ms old, waits for the next pass.
        while (!m_records.isEmpty()) {
            const FinishedRecord& oldest = m_records.constFirst();
            if (oldest.finishedAt.msecsTo(current) < MinimumRecordAgeMs)
                break;
            const auto ref = m_infosKeeper->infoRefNoLock(oldest.id);
            // A record that fails this test is still dropped below, so a vanished download or one
            // of another origin is not tried again.
            if (!ref.isNull() && ref.info()->createdBy == CreatedByNewDownloadRequest)
                toRemove.append(oldest.id);
            m_records.removeFirst();
        }
    }
    // Called after the read lock is released, since the removal reaches into the list itself.
    removeDownloads(toRemove);
    if (!m_records.isEmpty())
        m_recordsTimer->start();
}

void FinishedDownloadsAutomaticRemover::processInfos()
{
    // Leaving here does not arm the timer again; setEnabled and setMode start the chain anew.
    if (!m_enabled || m_mode != 1 || !m_lastTimeEnabled.isValid())
        return;
    const QSet<qint64> finished = m_tracker->finishedIds();
    const QDateTime current = now();
    // With 1 day kept, that is 86400 seconds: a download finished at 10:00 goes with the first
    // pass from 10:00 the next day.
    const qint64 keptSeconds = qint64(m_keepDays) * 86400;
    QList<qint64> toRemove;
    {
        const auto lock = m_infosKeeper->readLock();
        for (qint64 id : finished) {
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            if (ref.isNull())
                continue;
            const AbstractDownloadPersistentInfo* info = ref.info();
            // Who created it does not matter here: a batch's children go too.
            if (!info->isFinished() || !info->finishedTime.isValid() || info->finishedTime < m_lastTimeEnabled
                || info->finishedTime.secsTo(current) < keptSeconds)
                continue;
            toRemove.append(id);
        }
    }
    // A QSet has no defined order; sorting makes the removal follow the ids.
    std::sort(toRemove.begin(), toRemove.end());
    removeDownloads(toRemove);
    // Armed even when nothing was removed, as kept downloads come due merely by time passing.
    m_infosTimer->start();
}

void FinishedDownloadsAutomaticRemover::removeDownloads(const QList<qint64>& ids)
{
    if (!ids.isEmpty() && m_topmostLogics)
        m_topmostLogics->removeDownloads(ids, false, false, RemovalReason);
}
