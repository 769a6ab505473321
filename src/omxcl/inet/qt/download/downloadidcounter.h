#pragma once

#include <QtGlobal>
#include <atomic>

// Raises the download id counter to at least value + 1 with one atomic
// addition. Only this raise and fetch-and-add touch the counter: a concurrent
// take can only move it up, so one addition of the gap seen is enough.
inline void raiseDownloadIdCounterAbove(std::atomic<qint64>& counter, qint64 value)
{
    const qint64 wanted = value + 1;
    const qint64 current = counter.load();
    if (current < wanted)
        counter.fetch_add(wanted - current);
}
