#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

// Runs `work` in the thread of `object`, waiting for it; at once when that
// thread is the caller's or no longer runs (no one could deliver the call).
template <typename Work>
void runInThreadOf(QObject* object, Work work)
{
    QThread* own = object->thread();
    if (!own || own == QThread::currentThread() || !own->isRunning())
        work();
    else
        QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection);
}
