/*
 * Stops a thread, then polls /proc until the kernel no longer lists it. quitAndWait() gets the
 * system thread id from inside the thread and hands the remaining time to wait().
 */
#include "qtthreadend.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <unistd.h>

bool QtThreadEnd::quitAndWait(QThread* thread, int timeoutMs)
{
    if (!thread || !thread->isRunning())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    pid_t tid = 0;
    {
        QObject context;
        context.moveToThread(thread);
        // Blocks until the thread's event loop has run the call, so calling this from the thread
        // itself would deadlock.
        QMetaObject::invokeMethod(&context, [&tid] { tid = ::gettid(); }, Qt::BlockingQueuedConnection);
    }
    thread->quit();
    return wait(thread, tid, int(qMax<qint64>(deadline.remainingTime(), 0)));
}

bool QtThreadEnd::wait(QThread* thread, long long tid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    if (!thread->wait(deadline))
        return false;
    const QString task = QStringLiteral("/proc/self/task/%1").arg(tid);
    while (QFileInfo::exists(task)) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
    return true;
}
