#pragma once

#include <QProcess>
#include <csignal>
#include <sys/types.h>

// Sends a signal to a started child, and to nothing else: a QProcess that has
// ended reports pid 0, and kill(0, ...) would signal the whole process group
// (the test program and ctest with it).
inline bool signalChild(const QProcess& process, int signal)
{
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() == QProcess::NotRunning)
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}
