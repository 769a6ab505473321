#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// The receiver of handlers that run directly in other threads, reached
// through a shared pointer to this guard: its destructor unsets the guard
// first, waiting for a handler inside reach(), so none touches it after.
// Pair it with connections whose context is the sender, disconnected by the
// receiver's destructor: Qt frees the handler of a context that goes at once,
// though another thread may be inside it.
template <class T>
class QtGuardedReceiver
{
public:
    explicit QtGuardedReceiver(T* receiver) : m_receiver(receiver) {}

    // f(receiver) while the receiver lives: in another thread under the
    // lock, so f only posts or sets a value, since the receiver's destructor
    // waits for it; in the receiver's own thread, where nothing else can end
    // it, outside the lock, so f may end it.
    template <class F>
    bool reach(F&& f)
    {
        T* inOwnThread = nullptr;
        {
            const QMutexLocker lock(&m_mutex);
            if (!m_receiver)
                return false;
            if (m_receiver->thread() != QThread::currentThread()) {
                f(*m_receiver);
                return true;
            }
            inOwnThread = m_receiver;
        }
        f(*inOwnThread);
        return true;
    }

    void unset()
    {
        const QMutexLocker lock(&m_mutex);
        m_receiver = nullptr;
    }

private:
    QMutex m_mutex;
    T* m_receiver;
};
