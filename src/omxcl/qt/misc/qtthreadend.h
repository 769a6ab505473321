#pragma once

class QThread;

// Ends a QThread all the way. QThread::wait() returns once the thread's run
// is over, but the system thread goes on a little while to run its
// thread-local clean-up (Qt's own thread data among it); a process that
// exits meanwhile tears down what that clean-up still uses, and the heap
// breaks. The end is waited for in the kernel's list of the process's tasks.
class QtThreadEnd
{
public:
    QtThreadEnd() = delete;
    // Quits the thread's event loop and waits until its system thread is
    // gone; false when that took longer than the limit.
    static bool quitAndWait(QThread* thread, int timeoutMs = 30000);
    // The same for a thread without an event loop, whose system thread id
    // (gettid) it told itself.
    static bool wait(QThread* thread, long long tid, int timeoutMs = 30000);
};
