#pragma once

#include <QObject>
#include <QSslCertificate>

// What QML shows of a certificate whose errors the user may ignore.
class CppQmlSslCertificate : public QObject
{
    Q_OBJECT
public:
    CppQmlSslCertificate(const QSslCertificate& cert, QObject* parent = nullptr);

    Q_INVOKABLE QString sha1Fingerprint() const;
    Q_INVOKABLE QString sha256Fingerprint() const;

    const QSslCertificate& certificate() const { return m_cert; }

private:
    const QSslCertificate m_cert;
};
