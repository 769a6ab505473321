/*
 * Reads PEM texts from memory with libcrypto to get a certificate's name or to compare a
 * certificate with a private key. Both functions parse the certificate afresh through one helper
 * and keep nothing between calls. A text that does not parse gives an empty name or false, and
 * owning pointers release the OpenSSL objects on every return.
 */
#include "apprcpemidentity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct PemBioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PemX509Free
{
    void operator()(X509* x) const { X509_free(x); }
};
struct PemKeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::unique_ptr<X509, PemX509Free> readCertificate(const QByteArray& pem)
{
    if (pem.isEmpty())
        return {};
    // The BIO reads the array's own memory without a copy, so pem must outlive it.
    std::unique_ptr<BIO, PemBioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    return std::unique_ptr<X509, PemX509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

QString AppRcPemIdentity::commonName(const QByteArray& certificatePem)
{
    const auto cert = readCertificate(certificatePem);
    if (!cert)
        return {};
    X509_NAME* subject = X509_get_subject_name(cert.get());
    // Starting at -1 searches from the first entry, so the first of several common names wins.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    // Borrowed from the certificate: it must not be freed, nor used once cert is gone.
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return {};
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    // OpenSSL allocated this buffer, and fromUtf8 has already copied it.
    OPENSSL_free(utf8);
    return name;
}

bool AppRcPemIdentity::keyMatchesCertificate(const QByteArray& certificatePem, const QByteArray& privateKeyPem)
{
    const auto cert = readCertificate(certificatePem);
    if (!cert || privateKeyPem.isEmpty())
        return false;
    std::unique_ptr<BIO, PemBioFree> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    if (!bio)
        return false;
    // An empty pass phrase: a key that asks for one is not ours.
    std::unique_ptr<EVP_PKEY, PemKeyFree> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    return key && X509_check_private_key(cert.get(), key.get()) == 1;
}
