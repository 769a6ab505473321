#include "qtsteadyclock.h"

#include <QElapsedTimer>

qint64 QtSteadyClock::nowMs()
{
    static const QElapsedTimer start = [] { QElapsedTimer t; t.start(); return t; }();
    // Never 0 or negative, so callers may use values <= 0 as "not set".
    return start.elapsed() + 1;
}

QtSteadyClock::Source QtSteadyClock::system()
{
    return &QtSteadyClock::nowMs;
}
