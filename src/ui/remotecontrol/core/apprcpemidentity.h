#pragma once

#include <QByteArray>
#include <QString>

// Checks of an identity's PEM texts with libcrypto, so that a certificate is
// never stored or applied with a key it does not belong to.
namespace AppRcPemIdentity {

// The certificate's subject common name; empty when it does not parse.
QString commonName(const QByteArray& certificatePem);
// True when both parse and the key is the private half of the certificate's key.
bool keyMatchesCertificate(const QByteArray& certificatePem, const QByteArray& privateKeyPem);

} // namespace AppRcPemIdentity
