#pragma once

#include "data/qt/omxtree.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>

// Times the nested steps of the start-up and reports each one that took too
// long. Not locked: use it from one thread at a time.
class QtTasksSpeedsTracker : public QObject
{
    Q_OBJECT
public:
    struct TaskRecord
    {
        QString name;
        qint64 startTime = 0; // steady clock, ns
        qint64 endTime = 0;   // 0 while running
    };
    using TaskNode = omx::tree<TaskRecord>;
    using TasksTree = std::shared_ptr<TaskNode>;
    using TaskRef = std::weak_ptr<TaskNode>;
    // Monotonic nanoseconds; tests inject their own.
    using Clock = std::function<qint64()>;

    // Finishes its task when destroyed.
    class ScopedTask
    {
    public:
        ScopedTask(QtTasksSpeedsTracker* tracker, TaskRef task);
        ScopedTask(ScopedTask&& other) noexcept;
        ScopedTask& operator=(ScopedTask&&) = delete;
        ScopedTask(const ScopedTask&) = delete;
        ~ScopedTask();

        TaskRef task() const { return m_task; }

    private:
        QtTasksSpeedsTracker* m_tracker;
        TaskRef m_task;
    };

    // The handle the start-up code passes down to what it calls.
    class RunningTask
    {
    public:
        RunningTask() = default;
        RunningTask(QSharedPointer<QtTasksSpeedsTracker> tracker, TaskRef task);

        QSharedPointer<QtTasksSpeedsTracker> tracker() const { return m_tracker; }
        TaskRef task() const { return m_task; }
        void setTask(const TaskRef& task) { m_task = task; }

        ScopedTask startSubTask(const QString& name) const;
        TaskRef addSubTask(const QString& name, bool registerByName) const;

    private:
        QSharedPointer<QtTasksSpeedsTracker> m_tracker;
        TaskRef m_task;
    };

    explicit QtTasksSpeedsTracker(QObject* parent = nullptr);
    QtTasksSpeedsTracker(Clock clock, QObject* parent);

    void setThresholds(qint64 singleUs, qint64 withNestedUs);
    TasksTree root() const { return m_root; }

    // An empty reference when the parent has finished.
    TaskRef addTask(const QString& name, bool registerByName, const TaskRef& parent = TaskRef());
    ScopedTask startTask(const QString& name, const TaskRef& parent = TaskRef());
    void finishTask(const TaskRef& task);
    void finishNamedTask(const QString& name);
    void removeTask(const TaskRef& task);

    // The names from the root down, joined by "/".
    static QString taskPath(const TasksTree& task);
    // The performance warning the application writes for a slow task.
    static void logTooSlowTask(const TasksTree& task, qint64 durationSingle, qint64 durationWithNestedTasks);

signals:
    void tooSlowTask(QtTasksSpeedsTracker::TasksTree tasks, qint64 durationSingle, qint64 durationWithNestedTasks);

private:
    Clock m_clock;
    TasksTree m_root;
    qint64 m_singleThreshold = 0;
    qint64 m_withNestedThreshold = 0;
    QHash<QString, TaskRef> m_names;
};

Q_DECLARE_METATYPE(QtTasksSpeedsTracker::TasksTree)
