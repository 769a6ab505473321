#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QUrl>

// Certificates the user chose to trust, each with flag bits its users define
// (0x1: a reply may go on despite errors of this certificate) and the hosts
// ("host:port") the user accepted it for: bit 0 trusts those hosts alone.
class QtAbstractSslCertificatesKeeper : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractSslCertificatesKeeper(QObject* parent = nullptr);
    ~QtAbstractSslCertificatesKeeper() override;

    virtual bool hasCertificate(const QSslCertificate& cert) = 0;
    // 0 when the certificate is not held.
    virtual qulonglong certificateFlags(const QSslCertificate& cert) = 0;
    // Bit 0 set and the host among those the user accepted the certificate for.
    virtual bool isTrustedFor(const QSslCertificate& cert, const QString& hostPort) = 0;

    // "host:port" of a URL, the scheme's port when it names none; empty without a host.
    static QString hostKey(const QUrl& url);

public slots:
    virtual void saveCertificate(QSslCertificate cert, qulonglong flags) = 0;
    virtual void removeCertificate(QSslCertificate cert) = 0;
    // Sets bit 0 and adds the host; other hosts stay as they were.
    virtual void trustForHost(QSslCertificate cert, QString hostPort) = 0;
};
