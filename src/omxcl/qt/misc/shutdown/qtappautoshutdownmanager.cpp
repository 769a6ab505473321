/*
 * Emits shutdownApp() once, when no lock is held and the preventer agrees. The unlock() that
 * brings the count to zero and a change of the preventer both lead to checkMayShutdown(), which
 * does its work in the manager's own thread.
 */
#include "qtappautoshutdownmanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtappautoshutdownpreventcompositeobject.h"

#include <QThread>

QtAppAutoShutdownManager::QtAppAutoShutdownManager(QObject* parent)
    : QObject(parent), m_preventer(trackQObject(new QtAppAutoShutdownPreventCompositeObject(this)))
{
    connect(m_preventer, &QtAppAutoShutdownPreventCompositeObject::stateChanged, this,
            &QtAppAutoShutdownManager::checkMayShutdown);
}

void QtAppAutoShutdownManager::lock()
{
    ++m_lockCount;
}

void QtAppAutoShutdownManager::unlock()
{
    if (--m_lockCount == 0)
        checkMayShutdown();
}

void QtAppAutoShutdownManager::checkMayShutdown()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkMayShutdown", Qt::AutoConnection);
        return;
    }
    // The count is read again because another thread may have locked while the check was queued.
    if (m_shutdownDone || m_lockCount.load() != 0)
        return;
    if (m_preventer->preventsAutoShutdown())
        return;
    m_shutdownDone = true;
    emit shutdownApp();
}
