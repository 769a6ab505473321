#pragma once

#include <QMutex>
#include <QObject>
#include <functional>

// Lets another thread hand calls to an object that may go away meanwhile:
// the object clears this on its way out, and nothing posted after that runs.
class QtJsGuardedPost
{
public:
    explicit QtJsGuardedPost(QObject* target) : m_target(target) {}

    // From the target's thread, before it is destroyed.
    void clear();
    // From any thread; runs at once when called on the target's own thread.
    void post(std::function<void()> call);

private:
    QMutex m_mutex;
    QObject* m_target;
};
