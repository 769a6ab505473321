#pragma once

#include <QDateTime>
#include <QMetaType>

// A download's weekly window in which it may run. Days and times follow the
// local wall clock.
struct DownloadScheduleRecord
{
    int days = 0;     // bit 0 Monday ... bit 6 Sunday
    int fromTime = 0; // minutes after midnight
    int toTime = 0;   // below fromTime: the window runs past midnight

    bool operator==(const DownloadScheduleRecord&) const = default;
    // All zeros stands for "no record" where one is looked up.
    bool isNull() const { return days == 0 && fromTime == 0 && toTime == 0; }
    // Days within 1-127 and both times within 0-1440; an invalid record never
    // takes part in any schedule.
    bool isValid() const;

    // Whether the window is open at the local date-time `now`. The part of a
    // window after midnight belongs to the day on which the window began.
    bool isOpenAt(const QDateTime& now) const;
    // Seconds from `now` until the window next opens: 0 while it is open, -1
    // for an invalid record. Counted in real seconds to the local moment, so
    // a daylight-saving change in between is taken into account; a moment
    // inside a skipped hour is the first moment after the gap.
    qint64 secondsToGoOff(const QDateTime& now) const;
    qint64 secondsToGoOff() const { return secondsToGoOff(QDateTime::currentDateTime()); }
};

Q_DECLARE_METATYPE(DownloadScheduleRecord)
