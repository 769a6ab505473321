#pragma once

#include "app/qt/qtsslhost.h"

#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>

// Asks somebody whether to trust a certificate despite its errors, or an
// unknown host key; the answers come as the finished signals.
class QtAbstractIgnoreSslCertificateErrorsRequestor : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractIgnoreSslCertificateErrorsRequestor(QObject* parent = nullptr);
    ~QtAbstractIgnoreSslCertificateErrorsRequestor() override;

    virtual QSet<QSslCertificate> pendingCertificates() = 0;
    virtual QSet<QtSslHost> pendingHosts() = 0;

signals:
    void ignoreErrorsRequestFinished(QSslCertificate cert, bool ignoreAllErrors);
    // The same answer with the URL it was asked for: trust is kept for that host.
    void ignoreErrorsRequestFinishedFor(QUrl url, QSslCertificate cert, bool ignoreAllErrors);
    void addKnownHostRequestFinished(QtSslHost host, bool accepted);

public slots:
    virtual void requestIgnoreErrors(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                                     QStringList errorsStrings) = 0;
    virtual void requestAddKnownHost(QtSslHost host) = 0;
};
