/*
 * Passes the network layer's credentials questions to QML and the answers back. onAuthRequested()
 * wraps a scope in a request, stores it in m_pending and announces it; QML fills in the request's
 * record and calls submit(), which hands scope and record to the requestor.
 */
#include "questions/cppqmlnetworkauth.h"

#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"
#include "app/qt/qtqobjectstracker.h"
#include "questions/cppqmlnetworkauthrecord.h"
#include "questions/cppqmlnetworkauthrequest.h"
#include "questions/cppqmlnetworkauthscope.h"

CppQmlNetworkAuth::CppQmlNetworkAuth(QSharedPointer<QtAbstractTwoWayNetworkAuthRequestor> requestor, QObject* parent)
    : QObject(parent), m_requestor(std::move(requestor))
{
    if (m_requestor)
        connect(m_requestor.get(), &QtAbstractTwoWayNetworkAuthRequestor::authRequested, this,
                &CppQmlNetworkAuth::onAuthRequested);
}

bool CppQmlNetworkAuth::hasPendingRequests() const
{
    return !m_pending.isEmpty();
}

QObject* CppQmlNetworkAuth::currentPendingRequest() const
{
    // Any open request, as QSet keeps no order.
    return m_pending.isEmpty() ? nullptr : *m_pending.cbegin();
}

void CppQmlNetworkAuth::submit(QObject* request, bool cancel, bool remember)
{
    auto* r = qobject_cast<CppQmlNetworkAuthRequest*>(request);
    // Removal comes first, so repeated or foreign submits have no effect.
    if (!r || !m_pending.remove(r))
        return;
    if (m_requestor) {
        // A cancelled question still reaches the requestor so that the
        // waiting transfer is released.
        if (cancel)
            m_requestor->setAuth(r->scopeObject()->scope(), QtNetworkAuthRecord(), false);
        else
            m_requestor->setAuth(r->scopeObject()->scope(), r->recordObject()->record(), remember);
    }
    // Deferred, because the QML handler that called submit() may still be using the request.
    r->deleteLater();
}

void CppQmlNetworkAuth::onAuthRequested(QtNetworkAuthScope scope)
{
    auto* request = trackQObject(new CppQmlNetworkAuthRequest(scope, this));
    // Must precede the signal: a handler may submit directly from it.
    m_pending.insert(request);
    emit gotRequest(request);
}
