#include "inet/qt/download/downloadschedulerecord.h"

namespace {

constexpr int s_minutesPerDay = 1440;

bool scheduleDayBit(int days, int isoDay)
{
    return days & (1 << (isoDay - 1));
}

int previousIsoDay(int isoDay)
{
    return isoDay == 1 ? 7 : isoDay - 1;
}

// The local moment `minutes` after the midnight that starts `date`. A wall
// time that the clock skips (spring forward) becomes the first moment after
// the gap.
QDateTime scheduleLocalMoment(const QDate& date, int minutes)
{
    const QDate day = date.addDays(minutes / s_minutesPerDay);
    const QTime time((minutes % s_minutesPerDay) / 60, minutes % 60);
    const QDateTime moment(day, time);
    if (moment.isValid() && moment.date() == day && moment.time() == time)
        return moment;
    // Inside a gap: walk from the start of the day to the first minute whose
    // wall time is at or past the wanted one.
    const QDateTime start = QDateTime(day, QTime(0, 0)).toUTC();
    for (int k = 0; k <= s_minutesPerDay + 180; ++k) {
        const QDateTime local = start.addSecs(qint64(k) * 60).toLocalTime();
        if (local.date() > day || (local.date() == day && local.time() >= time))
            return local;
    }
    return moment;
}

} // namespace

bool DownloadScheduleRecord::isValid() const
{
    return days > 0 && days < 128 && fromTime >= 0 && fromTime <= s_minutesPerDay && toTime >= 0
        && toTime <= s_minutesPerDay;
}

bool DownloadScheduleRecord::isOpenAt(const QDateTime& now) const
{
    const int d = now.date().dayOfWeek();
    const int m = now.time().hour() * 60 + now.time().minute();
    if (fromTime > toTime) {
        // Before midnight the window is today's; after it, yesterday's.
        if (m >= fromTime)
            return scheduleDayBit(days, d);
        if (m < toTime)
            return scheduleDayBit(days, previousIsoDay(d));
        return false;
    }
    if (!scheduleDayBit(days, d))
        return false;
    if (fromTime == toTime)
        return fromTime % 60 == 0;
    return fromTime <= m && m < toTime;
}

qint64 DownloadScheduleRecord::secondsToGoOff(const QDateTime& at) const
{
    if (!isValid())
        return -1;
    // Whole seconds: the go-off moment is on a minute.
    const QDateTime now = at.addMSecs(-at.time().msec());
    const QDate today = now.date();
    const int d = today.dayOfWeek();
    const int m = now.time().hour() * 60 + now.time().minute();
    if (isOpenAt(now))
        return 0;
    if (scheduleDayBit(days, d) && m < fromTime)
        return std::max<qint64>(0, now.secsTo(scheduleLocalMoment(today, fromTime)));
    for (int ahead = 1; ahead <= 7; ++ahead) {
        const QDate day = today.addDays(ahead);
        if (scheduleDayBit(days, day.dayOfWeek()))
            return std::max<qint64>(0, now.secsTo(scheduleLocalMoment(day, fromTime)));
    }
    return -1;
}
