/*
 * Holds a quit request back until it can take effect. A request is recorded and announced first,
 * then checkQuit() tests the conditions; the same test runs again when the event loop starts and
 * when a waited-for object leaves the set, so whichever condition is met last triggers the quit.
 * The flags and the object set are shared by these paths without a lock.
 */
#include "qtappdelayedshutdownmanager.h"

#include <QCoreApplication>
#include <QPointer>

QtAppDelayedShutdownManager::QtAppDelayedShutdownManager(QObject* parent) : QObject(parent)
{
    // The queued call is delivered only once events are processed, which is how the loop's start
    // is noticed; QCoreApplication::quit() does nothing before that.
    QMetaObject::invokeMethod(this, &QtAppDelayedShutdownManager::onEventLoopStarted, Qt::QueuedConnection);
}

void QtAppDelayedShutdownManager::shutdownAppQueued(QtAppDelayedShutdownManager* manager, const QString& reason)
{
    if (!manager)
        return;
    QPointer<QtAppDelayedShutdownManager> guard(manager);
    QMetaObject::invokeMethod(
        manager,
        [guard, reason] {
            if (guard)
                guard->shutdownApp(reason);
        },
        Qt::QueuedConnection);
}

void QtAppDelayedShutdownManager::shutdownApp(const QString& reason)
{
    if (m_shutdownRequested)
        return;
    // Set before the signal so that a slot asking for shutdown again returns early; the first
    // reason stays.
    m_shutdownRequested = true;
    m_reason = reason;
    emit shutdownRequested();
    // Checked after the signal, so its directly connected slots can still register objects to wait
    // for.
    checkQuit();
}

void QtAppDelayedShutdownManager::shutdownAppViaConnection()
{
    // Without a sender, as in a plain call, the reason is empty.
    QObject* from = sender();
    shutdownApp(from ? from->objectName() : QString());
}

void QtAppDelayedShutdownManager::waitForObject(QObject* object, bool wait)
{
    if (!object)
        return;
    if (wait) {
        if (m_waitObjects.contains(object))
            return;
        m_waitObjects.insert(object);
        connect(object, &QObject::destroyed, this, &QtAppDelayedShutdownManager::onObjectDestroyed);
        return;
    }
    if (!m_waitObjects.contains(object))
        return;
    disconnect(object, nullptr, this, nullptr);
    removeWaitObject(object);
}

void QtAppDelayedShutdownManager::removeWaitObject(QObject* object)
{
    if (!m_waitObjects.remove(object))
        return;
    if (m_shutdownRequested)
        checkQuit();
}

void QtAppDelayedShutdownManager::onEventLoopStarted()
{
    m_eventLoopStarted = true;
    if (m_shutdownRequested)
        checkQuit();
}

void QtAppDelayedShutdownManager::onObjectDestroyed(QObject* obj)
{
    // An object of another thread may be gone by now: the pointer is only a
    // key, and its connections went with it.
    removeWaitObject(obj);
}

void QtAppDelayedShutdownManager::checkQuit()
{
    if (m_quitDone || !m_waitObjects.isEmpty() || !m_eventLoopStarted)
        return;
    // Set first so that a slot of readyToQuit() which leads back here cannot quit twice.
    m_quitDone = true;
    emit readyToQuit();
    quitApplication();
}

void QtAppDelayedShutdownManager::quitApplication()
{
    QCoreApplication::quit();
}
