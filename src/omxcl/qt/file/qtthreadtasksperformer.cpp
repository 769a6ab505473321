#include "qtthreadtasksperformer.h"

#include "qtapplogstream.h"

#include <QThread>

QtThreadTasksPerformer::QtThreadTasksPerformer(QSharedPointer<std::atomic<qint64>> taskIdCounter, QObject* parent)
    : QObject(parent), m_taskIdCounter(std::move(taskIdCounter))
{
    if (!QMetaType::fromName("QtThreadTasksPerformerTask").isValid())
        qRegisterMetaType<QtThreadTasksPerformerTask>("QtThreadTasksPerformerTask");
    if (!QMetaType::fromName("void*").isValid())
        qRegisterMetaType<void*>("void*");
}

qint64 QtThreadTasksPerformer::nextTaskId()
{
    return m_taskIdCounter ? m_taskIdCounter->fetch_add(1) : 0;
}

void QtThreadTasksPerformer::performTask(qint64 id, QtThreadTasksPerformerTask task)
{
    if (QThread::currentThread() != thread()) {
        // By the functor: a look-up of the method and its argument types by
        // name cost more than the post itself, once per finished download.
        QMetaObject::invokeMethod(
            this, [this, id, task = std::move(task)]() mutable { performTask(id, std::move(task)); },
            Qt::QueuedConnection);
        return;
    }
    OMX_ASSERT(task);
    void* result = task ? task() : nullptr;
    emit finished(id, result);
}
