/*
 * Checks each TLS error's certificate with the keeper for the URL's host and emits one
 * certificateErrors signal per certificate not trusted there. A reply goes on only when every
 * error passes. Unknown hosts go through the hosts keeper in the same way and end in
 * sslUnknownHost.
 */
#include "qt/network/qtnetworksslerrorsmanager.h"

QtNetworkSslErrorsManager::QtNetworkSslErrorsManager(
    QSharedPointer<QtAbstractSslCertificatesKeeper> certificatesKeeper,
    QSharedPointer<QtAbstractKnownSslHostsKeeper> hostsKeeper, QObject* parent)
    : QObject(parent), m_certificatesKeeper(std::move(certificatesKeeper)), m_hostsKeeper(std::move(hostsKeeper))
{
}

void QtNetworkSslErrorsManager::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    // ignoreSslErrors must be called while sslErrors is being handled, so the judgement cannot
    // wait for an answer.
    if (judgeSslErrors(reply ? reply->url() : QUrl(), errors) && reply)
        reply->ignoreSslErrors();
}

bool QtNetworkSslErrorsManager::judgeSslErrors(const QUrl& url, const QList<QSslError>& errors)
{
    // A certificate accepted for one host says nothing about another that shows it.
    const QString hostPort = QtAbstractSslCertificatesKeeper::hostKey(url);
    bool allTrusted = true;
    QHash<QSslCertificate, QList<QSslError::SslError>> codes;
    QHash<QSslCertificate, QStringList> texts;
    QList<QSslCertificate> order;
    for (const QSslError& error : errors) {
        const QSslCertificate cert = error.certificate();
        // An error without a certificate fails the request but raises no question, as there is
        // nothing to trust.
        if (cert.isNull()) {
            allTrusted = false;
            continue;
        }
        if (m_certificatesKeeper && m_certificatesKeeper->isTrustedFor(cert, hostPort))
            continue;
        // Keeps the order of first sight, which a hash would lose: errors for A, B, A give A with
        // two codes, then B with one.
        if (!codes.contains(cert))
            order.append(cert);
        codes[cert].append(error.error());
        texts[cert].append(error.errorString());
        allTrusted = false;
    }
    if (allTrusted)
        return true;
    for (const QSslCertificate& cert : order)
        emit certificateErrors(url, cert, codes.value(cert), texts.value(cert));
    return false;
}

void QtNetworkSslErrorsManager::onSslAcceptUnknownHostRequired(QtSslHost host, bool* accept)
{
    // accept is written only for a known host; otherwise the caller's value stands.
    if (m_hostsKeeper && m_hostsKeeper->isKnownHost(host)) {
        if (accept)
            *accept = true;
        return;
    }
    emit sslUnknownHost(host);
}
