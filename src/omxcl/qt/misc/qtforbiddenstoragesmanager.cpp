/*
 * Keeps a set of storage ids that is read under a mutex from any thread but altered only in the
 * object's own thread. changed() is therefore emitted there, after the lock is released, and only
 * when the set really changed.
 */
#include "qt/misc/qtforbiddenstoragesmanager.h"

#include <QThread>

bool QtForbiddenStoragesManager::isForbidden(int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_forbidden.contains(id);
}

void QtForbiddenStoragesManager::forbidStorage(int id, bool forbid)
{
    if (QThread::currentThread() != thread()) {
        // Returns before the change is made, so isForbidden() may give the old answer for a while.
        QMetaObject::invokeMethod(this, "forbidStorage", Qt::QueuedConnection, Q_ARG(int, id), Q_ARG(bool, forbid));
        return;
    }
    bool changedSet = false;
    {
        QMutexLocker locker(&m_mutex);
        if (forbid && !m_forbidden.contains(id)) {
            m_forbidden.insert(id);
            changedSet = true;
        } else if (!forbid && m_forbidden.remove(id)) {
            changedSet = true;
        }
    }
    if (changedSet)
        emit changed(id, forbid);
}
