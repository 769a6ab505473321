/*
 * Holds the data of one question twice: as plain values for the C++ side that sends the answer,
 * and as child objects for QML. Each constructor fills one kind and leaves the other's pointers
 * null, which is how isCertificateQuestion() tells them apart.
 */
#include "questions/cppqmlignoresslcertserrorsrequest.h"

#include "app/qt/qtqobjectstracker.h"
#include "questions/cppqmlsslcertificate.h"
#include "questions/cppqmlsslhost.h"
#include "tools/cppqmlurl.h"

CppQmlIgnoreSslCertsErrorsRequest::CppQmlIgnoreSslCertsErrorsRequest(const QUrl& url, const QSslCertificate& cert,
                                                                     const QStringList& errorsStrings,
                                                                     QObject* parent)
    : QObject(parent), m_url(url), m_certificate(cert), m_errorsStrings(errorsStrings)
{
    // The wrappers are children of the request and are deleted with it.
    m_cert = trackQObject(new CppQmlSslCertificate(cert, this));
    auto* urlObject = trackQObject(new CppQmlUrl(this));
    urlObject->setUrl(url);
    m_urlObject = urlObject;
}

CppQmlIgnoreSslCertsErrorsRequest::CppQmlIgnoreSslCertsErrorsRequest(const QtSslHost& host, QObject* parent)
    : QObject(parent), m_host(host)
{
    m_sslHost = trackQObject(new CppQmlSslHost(host, this));
}

QObject* CppQmlIgnoreSslCertsErrorsRequest::cert() const
{
    // Defined here because converting to QObject* needs the complete class, which the header only
    // declares.
    return m_cert;
}

QObject* CppQmlIgnoreSslCertsErrorsRequest::sslHost() const
{
    return m_sslHost;
}
