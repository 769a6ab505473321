/*
 * Tracks which scopes wait for credentials: requestAuth adds a scope and emits the question,
 * setAuth removes it and emits the answer. A mutex guards the set, and signals go out after it is
 * released, so a slot may call back in.
 */
#include "qt/network/qttwowaynetworkauthrequestor.h"

#include <QMutexLocker>
#include <QThread>

QtTwoWayNetworkAuthRequestor::QtTwoWayNetworkAuthRequestor(QObject* parent)
    : QtAbstractTwoWayNetworkAuthRequestor(parent)
{
}

bool QtTwoWayNetworkAuthRequestor::hasPendingRequests()
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

QList<QtNetworkAuthScope> QtTwoWayNetworkAuthRequestor::pendingRequests()
{
    QMutexLocker lock(&m_mutex);
    return m_pending.values();
}

void QtTwoWayNetworkAuthRequestor::requestAuth(QtNetworkAuthScope scope)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_pending.contains(scope))
            return;
        m_pending.insert(scope);
    }
    emit authRequested(scope);
}

void QtTwoWayNetworkAuthRequestor::setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember)
{
    if (QThread::currentThread() != thread()) {
        // A queued call by name copies its arguments, so their types must be known to the
        // meta-type system.
        QMetaObject::invokeMethod(this, "setAuth", Qt::QueuedConnection, Q_ARG(QtNetworkAuthScope, scope),
                                  Q_ARG(QtNetworkAuthRecord, record), Q_ARG(bool, remember));
        return;
    }
    // An answer nobody waits for (or a second one) changes nothing.
    {
        QMutexLocker lock(&m_mutex);
        // Testing and closing are one step under the lock.
        if (!m_pending.remove(scope))
            return;
    }
    emit authRequestFinished(scope, record, remember);
}
