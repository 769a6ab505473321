#pragma once

#include "inet/qt/download/downloadschedulerecord.h"

#include <QObject>

// The engine's defaults for new downloads: whether each gets a schedule, and
// which. Network thread.
class MiscDefaultsForNewDownloads : public QObject
{
    Q_OBJECT
public:
    explicit MiscDefaultsForNewDownloads(QObject* parent = nullptr);

    void setSchedulerEnabled(bool enabled) { m_schedulerEnabled = enabled; }
    bool isSchedulerEnabled() const { return m_schedulerEnabled; }
    void setSchedule(const DownloadScheduleRecord& record) { m_schedule = record; }
    DownloadScheduleRecord schedule() const { return m_schedule; }

private:
    bool m_schedulerEnabled = false;
    DownloadScheduleRecord m_schedule;
};
