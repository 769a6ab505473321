/*
 * Keeps a tree of timed tasks under one root and reports those whose duration reaches a limit.
 * addTask() stamps the start, and finishTask() stamps the end, subtracts the time covered by the
 * children and emits tooSlowTask() when a limit is met. ScopedTask finishes its task from its
 * destructor, while RunningTask carries a tracker and a parent task to the code that starts
 * further steps. Callers hold weak references, which are checked at each use. A finished task
 * stays in the tree until removeTask() detaches it.
 */
#include "qttasksspeedstracker.h"

#include "qtapplogstream.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Time covered by the children, each stretch of overlapping ones counted once.
qint64 nestedMicroseconds(const QtTasksSpeedsTracker::TaskNode& node, qint64 now)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const auto& child : node.children()) {
        const auto& r = child->value();
        // a child still running counts up to its parent's end
        spans.emplace_back(r.startTime, r.endTime != 0 ? r.endTime : now);
    }
    // The merge below needs ascending starts, since it compares each span only with the stretch
    // being built.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    qint64 total = 0;
    for (size_t i = 0; i < spans.size();) {
        qint64 start = spans[i].first;
        qint64 end = spans[i].second;
        // Children at 0-4000, 2000-6000 and 8000-9000 ns merge into 0-6000 and 8000-9000, which
        // gives 6 + 1 = 7 microseconds.
        for (++i; i < spans.size() && spans[i].first < end; ++i)
            end = std::max(end, spans[i].second);
        total += (end - start) / 1000;
    }
    return total;
}

} // namespace

QtTasksSpeedsTracker::ScopedTask::ScopedTask(QtTasksSpeedsTracker* tracker, TaskRef task)
    : m_tracker(tracker), m_task(std::move(task))
{
}

QtTasksSpeedsTracker::ScopedTask::ScopedTask(ScopedTask&& other) noexcept
    : m_tracker(other.m_tracker), m_task(std::move(other.m_task))
{
    // Without a tracker the moved-from object's destructor does nothing, so the task is not
    // finished too early.
    other.m_tracker = nullptr;
    other.m_task.reset();
}

QtTasksSpeedsTracker::ScopedTask::~ScopedTask()
{
    // The tracker is held by a plain pointer and has to outlive the scope.
    if (m_tracker)
        m_tracker->finishTask(m_task);
}

QtTasksSpeedsTracker::RunningTask::RunningTask(QSharedPointer<QtTasksSpeedsTracker> tracker, TaskRef task)
    : m_tracker(std::move(tracker)), m_task(std::move(task))
{
}

QtTasksSpeedsTracker::ScopedTask QtTasksSpeedsTracker::RunningTask::startSubTask(const QString& name) const
{
    // A default-constructed handle gives an inert scope, so code can time its steps without
    // checking for a tracker.
    if (!m_tracker)
        return ScopedTask(nullptr, TaskRef());
    return m_tracker->startTask(name, m_task);
}

QtTasksSpeedsTracker::TaskRef QtTasksSpeedsTracker::RunningTask::addSubTask(const QString& name,
                                                                           bool registerByName) const
{
    return m_tracker ? m_tracker->addTask(name, registerByName, m_task) : TaskRef();
}

QtTasksSpeedsTracker::QtTasksSpeedsTracker(QObject* parent) : QtTasksSpeedsTracker(Clock(), parent)
{
}

// An empty clock is replaced by the steady one, because calling an empty std::function throws.
QtTasksSpeedsTracker::QtTasksSpeedsTracker(Clock clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(steadyNow))
{
    // The static makes the registration run once per process; queued connections need the type's
    // name to carry the signal's tree.
    static const int registered = qRegisterMetaType<TasksTree>("QtTasksSpeedsTracker::TasksTree");
    Q_UNUSED(registered);
    m_root = TaskNode::create(TaskRecord{QStringLiteral("TASKS"), m_clock(), 0});
}

// Both limits are in microseconds, and 0 switches a limit off.
void QtTasksSpeedsTracker::setThresholds(qint64 singleUs, qint64 withNestedUs)
{
    m_singleThreshold = singleUs;
    m_withNestedThreshold = withNestedUs;
}

QtTasksSpeedsTracker::TaskRef QtTasksSpeedsTracker::addTask(const QString& name, bool registerByName,
                                                           const TaskRef& parent)
{
    // A parent that was not given and one that no longer exists look the same here: both put the
    // task under the root.
    TasksTree up = parent.lock();
    if (!up)
        up = m_root;
    if (up->value().endTime != 0)
        return TaskRef();
    TasksTree node = up->addChild(TaskRecord{name, m_clock(), 0});
    // A second task registered under the same name replaces the first in the table.
    if (registerByName)
        m_names.insert(name, node);
    return node;
}

QtTasksSpeedsTracker::ScopedTask QtTasksSpeedsTracker::startTask(const QString& name, const TaskRef& parent)
{
    return ScopedTask(this, addTask(name, false, parent));
}

void QtTasksSpeedsTracker::finishTask(const TaskRef& task)
{
    const TasksTree node = task.lock();
    // The root is not timed, and a second finish is ignored, so an early finishTask() and a later
    // ScopedTask destructor do not report twice.
    if (!node || node == m_root || node->value().endTime != 0)
        return;
    TaskRecord& record = node->value();
    record.endTime = m_clock();
    const qint64 withNested = (record.endTime - record.startTime) / 1000;
    // A task of 50 ms whose children cover 30 ms gets withNested 50000 and single 20000.
    const qint64 single = withNested - nestedMicroseconds(*node, record.endTime);
    if ((m_withNestedThreshold != 0 && withNested >= m_withNestedThreshold) ||
        (m_singleThreshold != 0 && single >= m_singleThreshold))
        emit tooSlowTask(node, single, withNested);
}

void QtTasksSpeedsTracker::finishNamedTask(const QString& name)
{
    const auto it = m_names.find(name);
    if (it == m_names.end())
        return;
    const TaskRef task = it.value();
    // The entry goes before the signal can fire, so a slot may register the same name again
    // without having it erased.
    m_names.erase(it);
    finishTask(task);
}

void QtTasksSpeedsTracker::removeTask(const TaskRef& task)
{
    if (const TasksTree node = task.lock())
        node->detach();
}

QString QtTasksSpeedsTracker::taskPath(const TasksTree& task)
{
    QStringList names;
    // Climbing from the task to the root while prepending puts the root first, as in "TASKS/a/b".
    for (TasksTree node = task; node; node = node->parent())
        names.prepend(node->value().name);
    return names.join(QLatin1Char('/'));
}

void QtTasksSpeedsTracker::logTooSlowTask(const TasksTree& task, qint64 durationSingle, qint64 durationWithNestedTasks)
{
    QtAppLogStream log(1, 0x1);
    QTextStream& line = log.stream();
    line << "[QtTasksSpeedsTracker]: PERFORMANCE WARNING: task \"" << taskPath(task) << "\" took "
         << durationWithNestedTasks / 1000 << " ms";
    if (durationSingle != durationWithNestedTasks)
        line << " (" << durationSingle / 1000 << " ms without nested tasks)";
}
