/*
 * Starts again, once per object, downloads whose last error falls close to the remembered moment
 * the system or the application went down. The constructor only queues the work; processDownloads
 * then picks the moment, takes the unfinished downloads that do not run, filters their records
 * under the keeper's read lock and starts the chosen ones after letting that lock go. A missing
 * collaborator, an unknown moment or an empty candidate set ends it with nothing started.
 */
#include "abstractdownloadsautoretrymanager2.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/misc/shutdown/qtapplastshutdowntimemanager.h"
#include "qtapplogstream.h"

namespace {
constexpr quint64 kRestartNeverRetriedFlag = 0x100000;
constexpr quint64 kRestartFinishedFlag = 0x2;
constexpr qint64 kRestartAfterSystemShutdownSeconds = 180;
constexpr qint64 kRestartAroundAppQuitSeconds = 30;
}

AbstractDownloadsAutoRetryManager2::AbstractDownloadsAutoRetryManager2(
    QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager,
    QSharedPointer<AbstractDownloadsTopmostLogics> topmostLogics,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsTracker> tracker,
    QObject* parent)
    : QObject(parent), m_lastShutDownTimeManager(std::move(lastShutDownTimeManager)),
      m_topmostLogics(std::move(topmostLogics)), m_infosKeeper(std::move(infosKeeper)), m_tracker(std::move(tracker))
{
    // Queued, so it runs from the event loop after the constructor has returned: a clock given
    // through setClock() right after construction is in place by then.
    QMetaObject::invokeMethod(this, &AbstractDownloadsAutoRetryManager2::processDownloads, Qt::QueuedConnection);
}

AbstractDownloadsAutoRetryManager2::~AbstractDownloadsAutoRetryManager2() = default;

void AbstractDownloadsAutoRetryManager2::processDownloads()
{
    if (!m_lastShutDownTimeManager || !m_topmostLogics || !m_infosKeeper || !m_tracker)
        return;
    // The application's quit counts only when no valid system shutdown time is known; the window
    // tested below is chosen to match.
    QDateTime reference = m_lastShutDownTimeManager->lastSystemShutDownTime();
    const bool fromSystemShutdown = reference.isValid();
    if (!fromSystemShutdown)
        reference = m_lastShutDownTimeManager->lastAppQuitTime();
    // A time from the future was never a shutdown of this machine's past.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (!reference.isValid() || reference > now)
        return;
    QSet<qint64> candidates = m_tracker->nonFinishedIds();
    candidates.subtract(m_tracker->runningIds());
    if (candidates.isEmpty())
        return;

    QList<qint64> selected;
    {
        const auto lock = m_infosKeeper->readLock();
        for (qint64 id : std::as_const(candidates)) {
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            if (ref.isNull())
                continue;
            const AbstractDownloadPersistentInfo& info = *ref.info();
            const AbstractError& e = info.lastError;
            if (e.code == 0 || (e.code == 4 && e.category == "GenericError"))
                continue;
            // Downloads kept out of automatic retries are kept out of this restart too.
            if (info.flags & (kRestartNeverRetriedFlag | kRestartFinishedFlag))
                continue;
            if (!info.lastErrorTime.isValid() || info.lastErrorTime > now)
                continue;
            // Seconds from the reference to the error. With a system shutdown at 12:00:00, an
            // error at 12:02:50 gives 170 and is taken, one at 11:59:59 gives -1 and is not;
            // around an application quit, -30 to 30 is taken.
            const qint64 after = reference.secsTo(info.lastErrorTime);
            const bool near = fromSystemShutdown
                                  ? after >= 0 && after <= kRestartAfterSystemShutdownSeconds
                                  : after >= -kRestartAroundAppQuitSeconds && after <= kRestartAroundAppQuitSeconds;
            if (near)
                selected.append(id);
        }
    }
    // The candidates came from a set, which has no order; sorting makes the starts follow the ids.
    std::sort(selected.begin(), selected.end());
    for (qint64 id : std::as_const(selected)) {
        OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoRetryManager2]: restarting download " << id
                        << " that failed at the last shutdown";
        m_topmostLogics->startDownload(id, false, false, false, false);
    }
}
