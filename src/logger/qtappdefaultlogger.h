#pragma once

class QtAppLogger;

// Static accessor of the process-wide logger.
class QtAppDefaultLogger
{
public:
    QtAppDefaultLogger() = delete;
    // true: creates the logger (no parent) unless one exists;
    // false: schedules its deletion and clears the pointer.
    static void initialize(bool create);
    static QtAppLogger* instance();

private:
    static QtAppLogger* s_instance;
};
