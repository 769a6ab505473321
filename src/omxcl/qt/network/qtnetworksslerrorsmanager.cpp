#include "qt/network/qtnetworksslerrorsmanager.h"

QtNetworkSslErrorsManager::QtNetworkSslErrorsManager(
    QSharedPointer<QtAbstractSslCertificatesKeeper> certificatesKeeper,
    QSharedPointer<QtAbstractKnownSslHostsKeeper> hostsKeeper, QObject* parent)
    : QObject(parent), m_certificatesKeeper(std::move(certificatesKeeper)), m_hostsKeeper(std::move(hostsKeeper))
{
}

void QtNetworkSslErrorsManager::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    bool allTrusted = true;
    QHash<QSslCertificate, QList<QSslError::SslError>> codes;
    QHash<QSslCertificate, QStringList> texts;
    QList<QSslCertificate> order;
    for (const QSslError& error : errors) {
        const QSslCertificate cert = error.certificate();
        if (cert.isNull()) {
            allTrusted = false;
            continue;
        }
        if (m_certificatesKeeper && m_certificatesKeeper->hasCertificate(cert) &&
            (m_certificatesKeeper->certificateFlags(cert) & IgnoreAllErrorsFlag))
            continue;
        if (!codes.contains(cert))
            order.append(cert);
        codes[cert].append(error.error());
        texts[cert].append(error.errorString());
        allTrusted = false;
    }
    if (allTrusted) {
        if (reply)
            reply->ignoreSslErrors();
        return;
    }
    const QUrl url = reply ? reply->url() : QUrl();
    for (const QSslCertificate& cert : order)
        emit certificateErrors(url, cert, codes.value(cert), texts.value(cert));
}

void QtNetworkSslErrorsManager::onSslAcceptUnknownHostRequired(QtSslHost host, bool* accept)
{
    if (m_hostsKeeper && m_hostsKeeper->isKnownHost(host)) {
        if (accept)
            *accept = true;
        return;
    }
    emit sslUnknownHost(host);
}
