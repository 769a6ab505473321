/*
 * Formats certificate digests as lowercase hex without separators: 40 characters for SHA-1, 64 for
 * SHA-256.
 */
#include "questions/cppqmlsslcertificate.h"

CppQmlSslCertificate::CppQmlSslCertificate(const QSslCertificate& cert, QObject* parent)
    : QObject(parent), m_cert(cert)
{
}

QString CppQmlSslCertificate::sha1Fingerprint() const
{
    return QString::fromLatin1(m_cert.digest(QCryptographicHash::Sha1).toHex());
}

QString CppQmlSslCertificate::sha256Fingerprint() const
{
    return QString::fromLatin1(m_cert.digest(QCryptographicHash::Sha256).toHex());
}
