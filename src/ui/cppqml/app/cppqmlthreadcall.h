#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <functional>
#include <memory>

// Runs `call` in the thread of `context` and returns its result: directly when
// already there, else queued there while this thread waits. Objects that serve
// one thread at a time are reached this way from the image-loading thread.
// Gives `fallback` when the context is gone or does not answer in time (it may
// be stopping and waiting for this very thread).
template <class T>
T callInThreadOf(QObject* context, std::function<T()> call, T fallback, int timeoutMs = 5000)
{
    if (!context)
        return fallback;
    if (QThread::currentThread() == context->thread())
        return call();
    struct Answer
    {
        QSemaphore done;
        T result;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        context,
        [answer, call = std::move(call)] {
            answer->result = call();
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, timeoutMs))
        return fallback;
    return answer->result;
}
