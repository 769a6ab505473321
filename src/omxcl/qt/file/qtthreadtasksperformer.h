#pragma once

#include <QObject>
#include <QSharedPointer>
#include <atomic>
#include <functional>

// A file task: runs in a file thread; the meaning of its result is agreed
// between the task and whoever receives it.
using QtThreadTasksPerformerTask = std::function<void*()>;
Q_DECLARE_METATYPE(QtThreadTasksPerformerTask)

// Runs callables in its own thread, one at a time, in posting order.
class QtThreadTasksPerformer : public QObject
{
    Q_OBJECT
public:
    explicit QtThreadTasksPerformer(QSharedPointer<std::atomic<qint64>> taskIdCounter, QObject* parent = nullptr);

    // 0 without a counter.
    qint64 nextTaskId();

signals:
    void finished(qint64 id, void* result);

public slots:
    void performTask(qint64 id, QtThreadTasksPerformerTask task);

private:
    QSharedPointer<std::atomic<qint64>> m_taskIdCounter;
};
