/*
 * Obtains a new identity from the master server in two rounds. The "gen" reply brings a name, for
 * which a key and a certificate request are made; the "sign" reply brings the certificate. The
 * private key is not part of either message: it waits in m_pendingKey, with the name in
 * m_pendingName, until a certificate fits both. Then the pair goes to the identity keeper, and the
 * closing signal reports success or an error.
 */
#include "apprcmslxipcidentitygen.h"

#include "apprcmsmessage.h"
#include "apprcpeeridentitykeeper.h"
#include "apprcpemidentity.h"
#include "qtapplogstream.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

const QString IdentityGenPartName = QStringLiteral("identityGen");

// Copies the bytes out, since the memory belongs to the BIO and goes with it. An empty BIO gives
// an empty array.
QByteArray identityGenBioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data ? QByteArray(data, int(size)) : QByteArray();
}

EVP_PKEY* identityGenNewKey()
{
    // The bit count is a variadic argument that OpenSSL reads as size_t, so the cast is needed.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    if (!key)
        return nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    // Checks that the private and public halves belong together before the key is used. On success
    // the caller owns the key and must free it.
    const bool ok = ctx && EVP_PKEY_pairwise_check(ctx) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

} // namespace

AppRcMsLxIpcIdentityGen::AppRcMsLxIpcIdentityGen(QSharedPointer<AppRcPeerIdentityKeeper> identityKeeper,
                                                 QObject* parent)
    : QtAbstractLxIpcPart(parent), m_identityKeeper(std::move(identityKeeper))
{
}

void AppRcMsLxIpcIdentityGen::requestNewIdentity()
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcIdentityGen]: requesting new identity...";
    emit sendLx({{QStringLiteral("name"), IdentityGenPartName}, {QStringLiteral("reason"), QStringLiteral("gen")}});
}

void AppRcMsLxIpcIdentityGen::processLx(QVariantHash hash)
{
    const QString reason = AppRcMsMessage::text(hash, "reason");
    if (reason == QLatin1String("gen")) {
        const QString name = AppRcMsMessage::text(hash, "result");
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcIdentityGen]: generated new identity: " << name;
        // The first round's name becomes the common name of the request that starts the second
        // round.
        requestCertificate(name);
    } else if (reason == QLatin1String("sign")) {
        onSignReply(hash);
    }
}

QByteArray AppRcMsLxIpcIdentityGen::buildCertificateRequest(const QString& commonName)
{
    EVP_PKEY* key = identityGenNewKey();
    // There is one pending request at a time: a new one replaces the key and name, so a late
    // certificate for the earlier key is refused. If making or writing the key fails, m_pendingKey
    // stays empty and no certificate can match it.
    m_pendingKey.clear();
    m_pendingName = commonName;
    if (key) {
        BIO* keyBio = BIO_new(BIO_s_mem());
        // Written without a cipher, because keyMatchesCertificate reads the key back with an empty
        // pass phrase.
        if (keyBio && PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1)
            m_pendingKey = identityGenBioBytes(keyBio);
        BIO_free(keyBio);
    }
    X509_REQ* request = key ? X509_REQ_new() : nullptr;
    const QByteArray name = commonName.toUtf8();
    // The steps stop at the first failure. Signing comes last because the signature covers the
    // version, name and public key set before it.
    if (request) {
        // OpenSSL refuses an empty name and one beyond the attribute's 64 characters.
        const bool ok = X509_REQ_set_version(request, 0) == 1
                        && X509_NAME_add_entry_by_NID(X509_REQ_get_subject_name(request), NID_commonName,
                                                      MBSTRING_UTF8,
                                                      reinterpret_cast<const unsigned char*>(name.constData()), -1,
                                                      -1, 0) == 1
                        && X509_REQ_set_pubkey(request, key) == 1 && X509_REQ_sign(request, key, EVP_sha256()) > 0;
        if (!ok) {
            X509_REQ_free(request);
            request = nullptr;
        }
    }
    QByteArray csr;
    if (request) {
        BIO* reqBio = BIO_new(BIO_s_mem());
        if (reqBio && PEM_write_bio_X509_REQ(reqBio, request) == 1)
            csr = identityGenBioBytes(reqBio);
        BIO_free(reqBio);
    }
    // The request holds its own reference to the public key, so both are freed here; either may be
    // null.
    X509_REQ_free(request);
    EVP_PKEY_free(key);
    return csr;
}

void AppRcMsLxIpcIdentityGen::requestCertificate(const QString& commonName)
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcIdentityGen]: requesting certificate...";
    const QByteArray csr = buildCertificateRequest(commonName);
    emit sendLx({{QStringLiteral("name"), IdentityGenPartName},
                 {QStringLiteral("reason"), QStringLiteral("sign")},
                 {QStringLiteral("csr"), csr}});
}

bool AppRcMsLxIpcIdentityGen::certificateFitsRequest(const QByteArray& certificatePem) const
{
    // The name must not be empty because commonName also returns an empty text for a certificate
    // it cannot parse, and the two would compare equal.
    return !m_pendingName.isEmpty() && AppRcPemIdentity::commonName(certificatePem) == m_pendingName
           && AppRcPemIdentity::keyMatchesCertificate(certificatePem, m_pendingKey);
}

void AppRcMsLxIpcIdentityGen::onSignReply(const QVariantHash& hash)
{
    const QByteArray certificate = AppRcMsMessage::bytes(hash, "result");
    AbstractError error;
    if (!certificate.isEmpty() && certificateFitsRequest(certificate) && m_identityKeeper) {
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcIdentityGen]: got certificate";
        // The key is handed over before it is cleared. Clearing makes a repeated reply fail the
        // check, while a refused reply leaves key and name in place for a fitting one.
        m_identityKeeper->setIdentity(certificate, m_pendingKey);
        m_pendingKey.clear();
        m_pendingName.clear();
    } else {
        // A certificate that is not for the pending key and name would
        // destroy the stored identity: it is refused like a missing one.
        if (certificate.isEmpty())
            error = AppRcMsMessage::error(hash);
        // Code 0 would read as success to the receiver. A certificate for another key, for
        // example, leaves the error at its default, so it becomes a generic error with code 1
        // here.
        if (error.code == 0)
            error = genericError(1, "apprcmslxipcidentitygen,46");
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcIdentityGen]: failed to acquire certificate: " << errorToText(error);
    }
    emit requestNewIdentityFinished(error);
}
