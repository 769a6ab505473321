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
        QMetaObject::invokeMethod(this, "performTask", Qt::QueuedConnection, Q_ARG(qint64, id),
                                  Q_ARG(QtThreadTasksPerformerTask, task));
        return;
    }
    OMX_ASSERT(task);
    void* result = task ? task() : nullptr;
    emit finished(id, result);
}
