/*
 * Turns trust questions about certificates and hosts into signals and matches the answers to them.
 * A request enters the pending set and is emitted once; the answer removes it and emits the
 * finished signals. The pending containers have no mutex, so answers from other threads are first
 * moved to this object's thread.
 */
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"

#include "qtapplogstream.h"

#include <QThread>

QtTwoWayIgnoreSslCertificateErrorsRequestor::QtTwoWayIgnoreSslCertificateErrorsRequestor(QObject* parent)
    : QtAbstractIgnoreSslCertificateErrorsRequestor(parent)
{
}

QSet<QSslCertificate> QtTwoWayIgnoreSslCertificateErrorsRequestor::pendingCertificates()
{
    return m_pendingCerts;
}

QSet<QtSslHost> QtTwoWayIgnoreSslCertificateErrorsRequestor::pendingHosts()
{
    return m_pendingHosts;
}

void QtTwoWayIgnoreSslCertificateErrorsRequestor::requestIgnoreErrors(QUrl url, QSslCertificate cert,
                                                                      QList<QSslError::SslError> errors,
                                                                      QStringList errorsStrings)
{
    // While a certificate is pending, a request for it from another URL asks nothing, and the
    // first URL is kept.
    if (m_pendingCerts.contains(cert))
        return;
    // Recorded before the signal, so a slot that answers at once finds its question open.
    m_pendingCerts.insert(cert);
    m_pendingUrls.insert(cert, url);
    emit ignoreErrorsRequested(url, cert, errors, errorsStrings);
}

void QtTwoWayIgnoreSslCertificateErrorsRequestor::requestAddKnownHost(QtSslHost host)
{
    if (m_pendingHosts.contains(host))
        return;
    m_pendingHosts.insert(host);
    emit addKnownHostRequested(host);
}

void QtTwoWayIgnoreSslCertificateErrorsRequestor::setIgnoreErrors(QSslCertificate cert, bool ignoreAllErrors)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds copies, since it runs after the caller has returned; the second pass is
        // in the right thread and skips this branch.
        QMetaObject::invokeMethod(this, [=, this] { setIgnoreErrors(cert, ignoreAllErrors); }, Qt::QueuedConnection);
        return;
    }
    // Answers also arrive over IPC: one for a certificate nobody asked about
    // must not make it trusted.
    if (!m_pendingCerts.remove(cert)) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_pendingCerts.remove(cert), " OMX_SOURCE;
        return;
    }
    // Taking the URL out here keeps m_pendingUrls holding the same certificates as m_pendingCerts.
    const QUrl url = m_pendingUrls.take(cert);
    // One answer goes out twice: first with the URL it was asked for, then with the certificate
    // alone.
    emit ignoreErrorsRequestFinishedFor(url, cert, ignoreAllErrors);
    emit ignoreErrorsRequestFinished(cert, ignoreAllErrors);
}

void QtTwoWayIgnoreSslCertificateErrorsRequestor::acceptAddKnownHost(QtSslHost host, bool accept)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [=, this] { acceptAddKnownHost(host, accept); }, Qt::QueuedConnection);
        return;
    }
    // A second answer for the same host also fails here, as the first one removed it.
    if (!m_pendingHosts.remove(host)) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_pendingHosts.remove(host), " OMX_SOURCE;
        return;
    }
    emit addKnownHostRequestFinished(host, accept);
}
