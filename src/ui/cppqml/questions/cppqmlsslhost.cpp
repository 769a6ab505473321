/*
 * Turns a host key into texts for a dialog: its address, algorithm name and fingerprints, each
 * computed from the stored host when called.
 */
#include "questions/cppqmlsslhost.h"

#include <QCryptographicHash>

namespace {

// The form ssh prints: Base64 of the hash without its padding.
QString keyFingerprint(const QByteArray& key, QCryptographicHash::Algorithm hash)
{
    // A SHA-256 hash has 32 bytes, so 44 Base64 characters ending in one "=", and 43 remain. SHA-1
    // goes from 28 to 27.
    QString text = QString::fromLatin1(QCryptographicHash::hash(key, hash).toBase64());
    for (int i = 0; i < 2 && text.size() > 2 && text.endsWith(QLatin1Char('=')); ++i)
        text.chop(1);
    return text;
}

} // namespace

CppQmlSslHost::CppQmlSslHost(const QtSslHost& host, QObject* parent) : QObject(parent), m_host(host) {}

QString CppQmlSslHost::hostAndPort() const
{
    // A port of zero or less counts as unset and leaves the host alone.
    if (m_host.hp.port > 0)
        return QStringLiteral("%1:%2").arg(m_host.hp.host).arg(m_host.hp.port);
    return m_host.hp.host;
}

QString CppQmlSslHost::algorithm() const
{
    // The spelling of 0 is what stored translations and dialogs expect.
    static const char* const names[] = {"Uknown", "RSA1", "RSA", "ED25519", "ECDSA", "DSS"};
    const int alg = m_host.key.alg;
    // The number indexes the table, so 2 gives "RSA", while -1 or 6 gives an empty string.
    if (alg < 0 || alg >= int(std::size(names)))
        return QString();
    return QString::fromLatin1(names[alg]);
}

QString CppQmlSslHost::sha1Fingerprint() const
{
    return keyFingerprint(m_host.key.key, QCryptographicHash::Sha1);
}

QString CppQmlSslHost::sha256Fingerprint() const
{
    return keyFingerprint(m_host.key.key, QCryptographicHash::Sha256);
}
