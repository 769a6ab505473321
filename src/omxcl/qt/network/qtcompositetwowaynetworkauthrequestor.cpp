/*
 * Merges the questions of several requestors by scope. m_requests maps each open scope to those
 * who asked: the first asker makes the composite emit authRequested(), later ones only join the
 * list. One setAuth() then answers them all and closes the scope.
 */
#include "qt/network/qtcompositetwowaynetworkauthrequestor.h"

#include <QThread>

QtCompositeTwoWayNetworkAuthRequestor::QtCompositeTwoWayNetworkAuthRequestor(QObject* parent)
    : QtAbstractTwoWayNetworkAuthRequestor(parent)
{
}

void QtCompositeTwoWayNetworkAuthRequestor::addRequestor(QPointer<QtAbstractTwoWayNetworkAuthRequestor> requestor)
{
    if (!requestor)
        return;
    connect(requestor.data(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested, this,
            &QtCompositeTwoWayNetworkAuthRequestor::onAuthRequested);
}

bool QtCompositeTwoWayNetworkAuthRequestor::hasPendingRequests()
{
    return !m_requests.isEmpty();
}

QList<QtNetworkAuthScope> QtCompositeTwoWayNetworkAuthRequestor::pendingRequests()
{
    return m_requests.keys();
}

void QtCompositeTwoWayNetworkAuthRequestor::requestAuth(QtNetworkAuthScope) {}

void QtCompositeTwoWayNetworkAuthRequestor::onAuthRequested(QtNetworkAuthScope scope)
{
    // The asker is known only through sender(), so this slot works only when invoked by a
    // requestor's signal.
    auto* requestor = qobject_cast<QtAbstractTwoWayNetworkAuthRequestor*>(sender());
    if (!requestor)
        return;
    // Looked up before operator[] below, which inserts the scope.
    const bool known = m_requests.contains(scope);
    auto& askers = m_requests[scope];
    if (!askers.contains(requestor))
        askers.append(requestor);
    if (!known)
        emit authRequested(scope);
}

void QtCompositeTwoWayNetworkAuthRequestor::setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record,
                                                    bool remember)
{
    // Moves the call to the owning thread with copies of its arguments, so m_requests needs no
    // lock.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { setAuth(scope, record, remember); }, Qt::QueuedConnection);
        return;
    }
    // Removed before anyone is answered: a requestor that asks again from within setAuth() opens a
    // new entry, and a second answer finds nothing.
    const auto askers = m_requests.take(scope);
    if (askers.isEmpty())
        return;
    for (const auto& requestor : askers) {
        // A requestor destroyed while its question was open reads as null and is skipped.
        if (requestor)
            requestor->setAuth(scope, record, remember);
    }
    emit authRequestFinished(scope, record, remember);
}
