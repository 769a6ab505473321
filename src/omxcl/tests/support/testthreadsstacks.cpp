/*
 * Reports what threads are doing: gdb dumps the stacks of a given process, and /proc tells whether
 * a thread of this process sleeps.
 */
#include "testthreadsstacks.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

// Failures come back as text in parentheses, so the result can go straight into a message.
QString testThreadsStacks(qint64 pid, int framesPerThread)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
        return QStringLiteral("(no gdb here for the threads' stacks)");
    QProcess gdb;
    // Merged so that gdb's own complaints, such as a refused attach, appear in the returned text.
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-q"), QStringLiteral("-batch"), QStringLiteral("-nx"),
                                      QStringLiteral("-p"), QString::number(pid), QStringLiteral("-ex"),
                                      QStringLiteral("thread apply all bt %1").arg(framesPerThread)});
    // Blocking is fine: gdb stops the whole process while it reads it anyway.
    if (!gdb.waitForFinished(120000)) {
        gdb.kill();
        // Reaps the killed gdb before the QProcess is destroyed.
        gdb.waitForFinished();
        return QStringLiteral("(gdb did not end within 120 s)");
    }
    return QStringLiteral("the threads' stacks of process %1:\n%2")
        .arg(pid)
        .arg(QString::fromLocal8Bit(gdb.readAll()));
}

// Takes a kernel thread id of this process, as testThreadId() returns it. A thread that has ended
// has no file and gives false.
bool testThreadSleeps(qint64 tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const QByteArray text = stat.readAll();
    // In "42 (a) b) S 1" the last parenthesis closes the name, and the state letter stands two
    // characters after it.
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && text.mid(end + 2, 1) == "S";
}

qint64 testThreadId()
{
    return qint64(gettid());
}
