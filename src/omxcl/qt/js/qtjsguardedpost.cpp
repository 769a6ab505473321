#include "qt/js/qtjsguardedpost.h"

#include <QPointer>
#include <QThread>

void QtJsGuardedPost::clear()
{
    QMutexLocker lock(&m_mutex);
    m_target = nullptr;
}

void QtJsGuardedPost::post(std::function<void()> call)
{
    QMutexLocker lock(&m_mutex);
    if (!m_target)
        return;
    if (m_target->thread() == QThread::currentThread()) {
        lock.unlock();
        call();
        return;
    }
    // Cleared only under the lock, so the target lives while the call is queued.
    QMetaObject::invokeMethod(
        m_target, [guard = QPointer<QObject>(m_target), call = std::move(call)] {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}
