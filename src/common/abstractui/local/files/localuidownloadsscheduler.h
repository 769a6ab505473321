#pragma once

#include "files/abstractuidownloadsscheduler.h"

#include <QSharedPointer>

class AbstractDownloadsScheduleRecordsKeeper;

// Schedules of downloads straight on the engine's records keeper, which
// guards them with its own mutex: any thread.
class LocalUiDownloadsScheduler : public AbstractUiDownloadsScheduler
{
    Q_OBJECT

public:
    explicit LocalUiDownloadsScheduler(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper,
                                       QObject* parent = nullptr);
    ~LocalUiDownloadsScheduler() override;

    bool isScheduled(qlonglong downloadId) const override;
    int days(qlonglong downloadId) const override;
    int fromTime(qlonglong downloadId) const override;
    int toTime(qlonglong downloadId) const override;

    // Days above 0x7F or minutes outside 0-1439 are not stored (logged).
    void setSchedule(qlonglong downloadId, int days, int fromTime, int toTime) override;
    void removeSchedule(qlonglong downloadId) override;

private:
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_keeper;
};
