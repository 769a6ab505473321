#include "qt/network/qttwowaynetworkauthrequestor.h"

#include <QThread>

QtTwoWayNetworkAuthRequestor::QtTwoWayNetworkAuthRequestor(QObject* parent)
    : QtAbstractTwoWayNetworkAuthRequestor(parent)
{
}

bool QtTwoWayNetworkAuthRequestor::hasPendingRequests()
{
    return !m_pending.isEmpty();
}

QList<QtNetworkAuthScope> QtTwoWayNetworkAuthRequestor::pendingRequests()
{
    return m_pending.values();
}

void QtTwoWayNetworkAuthRequestor::requestAuth(QtNetworkAuthScope scope)
{
    if (m_pending.contains(scope))
        return;
    m_pending.insert(scope);
    emit authRequested(scope);
}

void QtTwoWayNetworkAuthRequestor::setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "setAuth", Qt::QueuedConnection, Q_ARG(QtNetworkAuthScope, scope),
                                  Q_ARG(QtNetworkAuthRecord, record), Q_ARG(bool, remember));
        return;
    }
    // An answer nobody waits for (or a second one) changes nothing.
    if (!m_pending.remove(scope))
        return;
    emit authRequestFinished(scope, record, remember);
}
