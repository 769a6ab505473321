#pragma once

#include <QString>

// Starts the application at a given time; supplied by the application when
// it can, and none is part of this system.
class AbstractAppStartScheduler
{
public:
    virtual ~AbstractAppStartScheduler() = default;
    // startTime in seconds since the epoch; true on success.
    virtual bool scheduleAppStart(const QString& taskId, qint64 startTime) = 0;
    virtual bool cancelScheduleAppStart(const QString& taskId) = 0;
};
