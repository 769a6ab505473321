/*
 * Turns the requestor's certificate and host-key signals into request objects for QML and carries
 * the answers back. Each request enters m_pending, is announced by gotRequest and stays open until
 * submit() removes it. Membership in that set decides whether an answer counts.
 */
#include "questions/cppqmlignoresslcertserrors.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qtapplogstream.h"
#include "questions/cppqmlignoresslcertserrorsrequest.h"

CppQmlIgnoreSslCertsErrors::CppQmlIgnoreSslCertsErrors(
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> requestor, QObject* parent)
    : QObject(parent), m_requestor(std::move(requestor))
{
    // Without a requestor the object still works for QML; it just has no questions.
    if (!m_requestor)
        return;
    connect(m_requestor.get(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequested, this,
            &CppQmlIgnoreSslCertsErrors::onIgnoreRequested);
    connect(m_requestor.get(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested, this,
            &CppQmlIgnoreSslCertsErrors::onAddKnownHostRequested);
}

QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> CppQmlIgnoreSslCertsErrors::twoWay(
    const QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor>& requestor)
{
    // The cast result shares ownership with the argument. A null argument gives null silently;
    // only a requestor of another type is logged.
    auto result = qSharedPointerObjectCast<QtTwoWayIgnoreSslCertificateErrorsRequestor>(requestor);
    if (requestor && !result)
        OMX_LOG_DEFAULT << "[CppQmlIgnoreSslCertsErrors]: the requestor is not two-way; no questions reach QML";
    return result;
}

bool CppQmlIgnoreSslCertsErrors::hasPendingRequests() const
{
    return !m_pending.isEmpty();
}

QObject* CppQmlIgnoreSslCertsErrors::currentPendingRequest() const
{
    // QSet has no order, so with several open questions this is any one of them, not the oldest.
    return m_pending.isEmpty() ? nullptr : *m_pending.cbegin();
}

void CppQmlIgnoreSslCertsErrors::submit(QObject* request, bool result)
{
    auto* r = qobject_cast<CppQmlIgnoreSslCertsErrorsRequest*>(request);
    // Taking the request out before answering makes each question answerable once: a second
    // submit(), a null or a foreign object stops here.
    if (!r || !m_pending.remove(r))
        return;
    if (m_requestor) {
        // The kind of question picks the reply call, since only the matching half of the request
        // holds data.
        if (r->isCertificateQuestion())
            m_requestor->setIgnoreErrors(r->certificate(), result);
        else
            m_requestor->acceptAddKnownHost(r->host(), result);
    }
    // QML may still hold the object until the event loop runs.
    r->deleteLater();
}

void CppQmlIgnoreSslCertsErrors::onIgnoreRequested(QUrl url, QSslCertificate cert,
                                                   QList<QSslError::SslError> errors, QStringList errorsStrings)
{
    Q_UNUSED(errors);
    // The request is a child of this object, so one left unanswered is deleted with it.
    addRequest(new CppQmlIgnoreSslCertsErrorsRequest(url, cert, errorsStrings, this));
}

void CppQmlIgnoreSslCertsErrors::onAddKnownHostRequested(QtSslHost host)
{
    addRequest(new CppQmlIgnoreSslCertsErrorsRequest(host, this));
}

void CppQmlIgnoreSslCertsErrors::addRequest(CppQmlIgnoreSslCertsErrorsRequest* request)
{
    trackQObject(request);
    // Inserted before the signal, because a directly connected handler may call submit() at once
    // and must find the request pending.
    m_pending.insert(request);
    emit gotRequest(request);
}
