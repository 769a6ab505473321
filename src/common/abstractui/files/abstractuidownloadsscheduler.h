#pragma once

#include <QObject>

// Reads and writes the weekly schedule of a download: days is a mask, bit 0
// Monday to bit 6 Sunday; times are minutes after midnight. Changes are
// signalled by the engine's schedule records. Holds no state.
class AbstractUiDownloadsScheduler : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiDownloadsScheduler(QObject* parent = nullptr);
    ~AbstractUiDownloadsScheduler() override;

    // 0 or false for a download without schedule.
    Q_INVOKABLE virtual bool isScheduled(qlonglong downloadId) const = 0;
    Q_INVOKABLE virtual int days(qlonglong downloadId) const = 0;
    Q_INVOKABLE virtual int fromTime(qlonglong downloadId) const = 0;
    Q_INVOKABLE virtual int toTime(qlonglong downloadId) const = 0;

public slots:
    virtual void setSchedule(qlonglong downloadId, int days, int fromTime, int toTime) = 0;
    virtual void removeSchedule(qlonglong downloadId) = 0;
};
