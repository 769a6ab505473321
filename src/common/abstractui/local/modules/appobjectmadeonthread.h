#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

// Makes a QObject on a thread of its own, so that a pass its constructor makes
// runs beside the caller's own work, and hands it over to the caller's thread.
// What the object receives before it is taken waits for it there: its queued
// calls move with it.
template <class T>
class AppObjectMadeOnThread
{
public:
    explicit AppObjectMadeOnThread(std::function<T*()> make)
    {
        QThread* home = QThread::currentThread();
        m_thread.reset(QThread::create([this, make = std::move(make), home] {
            T* object = make();
            if (object)
                object->moveToThread(home);
            m_object = object;
        }));
        m_thread->setObjectName(QStringLiteral("AppObjectMadeOnThread"));
        m_thread->start();
    }
    ~AppObjectMadeOnThread() { delete take(); }
    AppObjectMadeOnThread(const AppObjectMadeOnThread&) = delete;
    AppObjectMadeOnThread& operator=(const AppObjectMadeOnThread&) = delete;

    // Waits for the object, which lives in the caller's thread then; null after the first call.
    T* take()
    {
        if (m_thread) {
            m_thread->wait();
            m_thread.reset();
        }
        return std::exchange(m_object, nullptr);
    }

private:
    std::unique_ptr<QThread> m_thread;
    T* m_object = nullptr;
};
