#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <memory>
#include <utility>

class QSettings;
typedef struct evp_pkey_st EVP_PKEY;

struct AppEvpPkeyFree
{
    void operator()(EVP_PKEY* key) const;
};
using AppEvpPkeyPtr = std::unique_ptr<EVP_PKEY, AppEvpPkeyFree>;

// (raw, normalised) digests of every file below folder but excludedName: the
// raw one over names and bytes, the normalised one over names, lengths and
// bytes with CRLF turned into LF. Both empty when there is no file or one
// cannot be read.
std::pair<QByteArray, QByteArray> folderDigests(const QString& folder, const QString& excludedName,
                                                QCryptographicHash::Algorithm algorithm);

// An RSA key from PEM (PKCS#1 or SubjectPublicKeyInfo); null for any other key or text.
AppEvpPkeyPtr rsaKeyFromPem(const QByteArray& pem, bool keyPair = false);

bool verifySha256RsaSignature(const QByteArray& message, const QByteArray& publicKeyPem,
                              const QByteArray& signature);

// The PEM that plug-ins are checked against: the file the INI key
// "pluginsSigningPublicKeyFile" names, else the built-in ":/key.pub.pem".
QByteArray pluginsSigningPublicKey(const QSettings* ini = nullptr);

// True when the folder's "signature.dat" verifies over its raw or normalised digest.
bool isPluginSigned(const QString& folder, const QByteArray& publicKeyPem);
bool isPluginSigned(const QString& folder);
