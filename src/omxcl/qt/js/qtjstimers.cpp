#include "qt/js/qtjstimers.h"

#include <QTimer>

QtJsTimers::QtJsTimers(QObject* parent) : QObject(parent) {}

int QtJsTimers::setTimeout(QJSValue callback, int timeout)
{
    if (!callback.isCallable())
        return -1;
    const int id = m_nextId++;
    m_callbacks.insert(id, callback);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QtJsTimers::onTimeout);
    timer->setSingleShot(true);
    m_timers.insert(timer, id);
    timer->start(timeout);
    return id;
}

void QtJsTimers::clearTimeout(int timerId)
{
    m_callbacks.remove(timerId);
}

void QtJsTimers::onTimeout()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    if (!timer)
        return;
    timer->deleteLater();
    const auto it = m_timers.find(timer);
    if (it == m_timers.end())
        return;
    const int id = it.value();
    m_timers.erase(it);
    if (id == 0)
        return;
    const auto cb = m_callbacks.find(id);
    if (cb == m_callbacks.end())
        return;
    // Removed first: the callback may set or clear timers itself.
    QJSValue callback = cb.value();
    m_callbacks.erase(cb);
    if (m_callGuard)
        m_callGuard([&callback] { callback.call(); });
    else
        callback.call();
}
