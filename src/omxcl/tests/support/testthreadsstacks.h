#pragma once

#include <QString>

// Every thread's stack of a process (this one too), by gdb attached for a
// moment: for a test about to fail because something never ended, so that
// the failure shows where each thread waits. A line saying why when gdb is
// missing or cannot attach.
QString testThreadsStacks(qint64 pid, int framesPerThread = 40);
