#pragma once

#include "qt/network/qtabstractignoresslcertificateerrorsrequestor.h"

// Asks through its signals, once per certificate or host while a question is
// open, and takes the answers through its slots, from any thread. An answer
// to a question never asked is dropped: trust comes only from a question.
class QtTwoWayIgnoreSslCertificateErrorsRequestor : public QtAbstractIgnoreSslCertificateErrorsRequestor
{
    Q_OBJECT
public:
    explicit QtTwoWayIgnoreSslCertificateErrorsRequestor(QObject* parent = nullptr);

    QSet<QSslCertificate> pendingCertificates() override;
    QSet<QtSslHost> pendingHosts() override;

signals:
    void ignoreErrorsRequested(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                               QStringList errorsStrings);
    void addKnownHostRequested(QtSslHost host);

public slots:
    void requestIgnoreErrors(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                             QStringList errorsStrings) override;
    void requestAddKnownHost(QtSslHost host) override;
    void setIgnoreErrors(QSslCertificate cert, bool ignoreAllErrors);
    void acceptAddKnownHost(QtSslHost host, bool accept);

private:
    QSet<QSslCertificate> m_pendingCerts;
    QHash<QSslCertificate, QUrl> m_pendingUrls;
    QSet<QtSslHost> m_pendingHosts;
};
