#pragma once

#include <QMetaType>

// A download's weekly window in which it may run.
struct DownloadScheduleRecord
{
    int days = 0;     // bit 0 Monday ... bit 6 Sunday
    int fromTime = 0; // minutes after midnight
    int toTime = 0;   // below fromTime: the window runs past midnight

    bool operator==(const DownloadScheduleRecord&) const = default;
    // All zeros stands for "no record" where one is looked up.
    bool isNull() const { return days == 0 && fromTime == 0 && toTime == 0; }
};

Q_DECLARE_METATYPE(DownloadScheduleRecord)
