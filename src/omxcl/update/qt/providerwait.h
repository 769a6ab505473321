#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

// The end of one acquisition, told by the provider's thread to the worker
// that waits in provide(). Standard primitives rather than a queued Qt
// signal: the thread sanitizer sees these, not Qt's own locks.
class ProviderWait
{
public:
    void arm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = false;
    }
    // Notifies under the lock: a waiter that sees the end may destroy this
    // object at once, so nothing may touch it after the lock is released.
    void end()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ended; });
    }
    bool ended()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }

    // Starts an acquisition armed before and waits for its end(). In the
    // owner's own thread the download needs that thread's events, so the
    // wait is a local loop quit by the owner's finished signal.
    template <typename Owner, typename Start>
    void runAndWait(Owner* owner, void (Owner::*finished)(), Start start)
    {
        if (owner->thread() == QThread::currentThread()) {
            QEventLoop loop;
            const auto c = QObject::connect(owner, finished, &loop, &QEventLoop::quit);
            start();
            if (!ended())
                loop.exec();
            QObject::disconnect(c);
        } else {
            start();
            wait();
        }
    }

    // Runs release in the owner's thread, the one its download signals it in,
    // and waits for it there when called from another running thread.
    template <typename Release>
    void releaseInOwnThread(QObject* owner, Release release)
    {
        QThread* own = owner->thread();
        if (own && own != QThread::currentThread() && own->isRunning()) {
            arm();
            QMetaObject::invokeMethod(
                owner,
                [this, release] {
                    release();
                    end();
                },
                Qt::QueuedConnection);
            wait();
        } else {
            release();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = true;
};
