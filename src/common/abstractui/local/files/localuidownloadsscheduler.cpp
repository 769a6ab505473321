/*
 * Reads and writes schedules directly in the shared records keeper and holds no copy, so a change
 * made there shows at the next call. Only setSchedule checks its input; the getters each fetch the
 * record anew and return one field of it.
 */
#include "local/files/localuidownloadsscheduler.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "qtapplogstream.h"

LocalUiDownloadsScheduler::LocalUiDownloadsScheduler(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper,
                                                     QObject* parent)
    : AbstractUiDownloadsScheduler(parent), m_keeper(std::move(keeper))
{
}

LocalUiDownloadsScheduler::~LocalUiDownloadsScheduler() = default;

bool LocalUiDownloadsScheduler::isScheduled(qlonglong downloadId) const
{
    return m_keeper->contains(downloadId);
}

int LocalUiDownloadsScheduler::days(qlonglong downloadId) const
{
    return m_keeper->record(downloadId).days;
}

int LocalUiDownloadsScheduler::fromTime(qlonglong downloadId) const
{
    return m_keeper->record(downloadId).fromTime;
}

int LocalUiDownloadsScheduler::toTime(qlonglong downloadId) const
{
    return m_keeper->record(downloadId).toTime;
}

void LocalUiDownloadsScheduler::setSchedule(qlonglong downloadId, int days, int fromTime, int toTime)
{
    constexpr int kAllDays = 0x7F;
    constexpr int kLastMinute = 24 * 60 - 1;
    const auto isMinute = [](int minute) { return minute >= 0 && minute <= kLastMinute; };
    // The two times are not compared with each other, so 1320 to 360 passes, as does a days value
    // of 0.
    if (days < 0 || days > kAllDays || !isMinute(fromTime) || !isMinute(toTime)) {
        OMX_LOG_DEFAULT << "[LocalUiDownloadsScheduler]: refused the schedule " << days << " " << fromTime << "-"
                        << toTime << " of " << downloadId;
        // An earlier schedule of the download stays as it was.
        return;
    }
    // Filled by position; all three are ints, so a swapped order would still compile.
    m_keeper->setRecord(downloadId, {days, fromTime, toTime});
}

void LocalUiDownloadsScheduler::removeSchedule(qlonglong downloadId)
{
    m_keeper->remove(downloadId);
}
