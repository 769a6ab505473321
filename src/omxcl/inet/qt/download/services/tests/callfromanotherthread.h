#pragma once

#include <QObject>
#include <QThread>
#include <functional>

// Runs call in a short-lived thread of its own and returns once it has run,
// so that what it posts to the caller's thread is still to be handled.
inline void callFromAnotherThread(const std::function<void()>& call)
{
    QThread caller;
    caller.start();
    QObject inCaller;
    inCaller.moveToThread(&caller);
    QMetaObject::invokeMethod(&inCaller, call, Qt::BlockingQueuedConnection);
    caller.quit();
    caller.wait();
}
