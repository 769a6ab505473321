#pragma once

#include <QtGlobal>
#include <functional>

// A monotonic milliseconds clock that tests can replace.
class QtSteadyClock
{
public:
    using Source = std::function<qint64()>;

    QtSteadyClock() = delete;
    static qint64 nowMs();
    static Source system();
};
