/*
 * Turns the stored certificate and key into the TLS identity of this instance. Nothing is cached:
 * each call reads the misc data again, so a new identity takes effect at the next call.
 * readIdentity() is the common gate, and id() and applyTo() use only a pair that passes it.
 */
#include "apprcpeeridentitykeeper.h"

#include "appmiscdata.h"
#include "apprcpemidentity.h"

#include <QSslCertificate>
#include <QSslKey>

AppRcPeerIdentityKeeper::AppRcPeerIdentityKeeper(QSharedPointer<AppMiscData> miscData, QObject* parent)
    : QObject(parent), m_miscData(std::move(miscData))
{
}

bool AppRcPeerIdentityKeeper::readIdentity(QSslCertificate* certificate, QSslKey* key) const
{
    // The misc data deciphers the key row; a row stored in the clear reads as is.
    const QByteArray certPem = m_miscData->remoteControlPeerCert();
    const QByteArray keyPem = m_miscData->remoteControlPeerKey();
    if (certPem.isEmpty() || keyPem.isEmpty())
        return false;
    if (!AppRcPemIdentity::keyMatchesCertificate(certPem, keyPem))
        return false;
    *certificate = QSslCertificate(certPem, QSsl::Pem);
    *key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    return !certificate->isNull() && !key->isNull();
}

void AppRcPeerIdentityKeeper::applyTo(QSslConfiguration& configuration) const
{
    // A missing half removes the certificate set before, so an old identity is no longer
    // presented. A pair that is there but does not pass the check leaves the configuration
    // untouched.
    if (m_miscData->remoteControlPeerCert().isEmpty() || m_miscData->remoteControlPeerKey().isEmpty()) {
        if (!configuration.localCertificate().isNull())
            configuration.setLocalCertificate(QSslCertificate());
        return;
    }
    QSslCertificate certificate;
    QSslKey key;
    if (!readIdentity(&certificate, &key))
        return;
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
}

QString AppRcPeerIdentityKeeper::id() const
{
    QSslCertificate certificate;
    QSslKey key;
    if (!readIdentity(&certificate, &key))
        return {};
    return certificate.subjectDisplayName();
}

bool AppRcPeerIdentityKeeper::isEmpty() const
{
    // Looks at the certificate alone; false does not promise a usable pair, for which id() must be
    // non-empty.
    return m_miscData->remoteControlPeerCert().isEmpty();
}

void AppRcPeerIdentityKeeper::setIdentity(const QByteArray& certificatePem, const QByteArray& privateKeyPem)
{
    // Between the two writes the halves may not match, so the signal waits for both.
    m_miscData->setRemoteControlPeerCert(certificatePem);
    m_miscData->setRemoteControlPeerKey(privateKeyPem);
    emit identityChanged();
}
