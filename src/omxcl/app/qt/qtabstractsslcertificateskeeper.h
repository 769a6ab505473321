#pragma once

#include <QObject>
#include <QSslCertificate>

// Certificates the user chose to trust, each with flag bits its users define
// (0x1: a reply may go on despite errors of this certificate).
class QtAbstractSslCertificatesKeeper : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractSslCertificatesKeeper(QObject* parent = nullptr);
    ~QtAbstractSslCertificatesKeeper() override;

    virtual bool hasCertificate(const QSslCertificate& cert) = 0;
    // 0 when the certificate is not held.
    virtual qulonglong certificateFlags(const QSslCertificate& cert) = 0;

public slots:
    virtual void saveCertificate(QSslCertificate cert, qulonglong flags) = 0;
    virtual void removeCertificate(QSslCertificate cert) = 0;
};
