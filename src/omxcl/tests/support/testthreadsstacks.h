#pragma once

#include <QString>

// Every thread's stack of a process (this one too), by gdb attached for a
// moment: for a test about to fail because something never ended, so that
// the failure shows where each thread waits. A line saying why when gdb is
// missing or cannot attach.
QString testThreadsStacks(qint64 pid, int framesPerThread = 40);

// A thread of this process asleep (waiting on a lock, a condition, a join):
// how a test holds another thread until this one waits where it is tested.
bool testThreadSleeps(qint64 tid);
// The calling thread's id, for testThreadSleeps.
qint64 testThreadId();
