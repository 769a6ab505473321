/*
 * Issues and recognises certificates with OpenSSL for the test master. load() has to succeed
 * first: sign() takes the issuer name and the signing key from it, and issuedName() checks
 * signatures with the same key. PEM text passes through memory BIOs, and sign() and issuedName()
 * free the OpenSSL objects they make before they return.
 */
#include "rctestmasterca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Copies the bytes, because data points into the BIO's own buffer, which goes when the caller
// frees the BIO.
QByteArray masterBioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data ? QByteArray(data, int(size)) : QByteArray();
}

X509* masterReadCert(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return cert;
}

} // namespace

RcTestMasterCa::~RcTestMasterCa()
{
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

bool RcTestMasterCa::load(const QByteArray& certPem, const QByteArray& keyPem)
{
    m_cert = masterReadCert(certPem);
    BIO* bio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    m_key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return m_cert && m_key;
}

QByteArray RcTestMasterCa::sign(const QByteArray& csrPem)
{
    if (csrPem.isEmpty())
        return {};
    BIO* in = BIO_new_mem_buf(csrPem.constData(), int(csrPem.size()));
    X509_REQ* req = in ? PEM_read_bio_X509_REQ(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    if (!req)
        return {};
    EVP_PKEY* reqKey = X509_REQ_get_pubkey(req);
    QByteArray out;
    // The request must be signed by the key it carries, which shows that the requester holds the
    // private half.
    if (reqKey && X509_REQ_verify(req, reqKey) == 1) {
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), ++m_serial);
        X509_set_version(cert, 2);
        // Valid from an hour ago, so a peer whose clock runs slightly behind still accepts it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
        X509_set_subject_name(cert, X509_REQ_get_subject_name(req));
        X509_set_issuer_name(cert, X509_get_subject_name(m_cert));
        X509_set_pubkey(cert, reqKey);
        if (X509_sign(cert, m_key, EVP_sha256()) > 0) {
            BIO* bio = BIO_new(BIO_s_mem());
            if (PEM_write_bio_X509(bio, cert) == 1)
                out = masterBioBytes(bio);
            BIO_free(bio);
        }
        X509_free(cert);
    }
    EVP_PKEY_free(reqKey);
    X509_REQ_free(req);
    return out;
}

QString RcTestMasterCa::issuedName(const QSslCertificate& certificate) const
{
    if (certificate.isNull())
        return {};
    X509* cert = masterReadCert(certificate.toPem());
    if (!cert)
        return {};
    QString name;
    // Checks the signature only, not the dates or the issuer name.
    if (X509_verify(cert, m_key) == 1) {
        const QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
        name = names.isEmpty() ? QString() : names.first();
    }
    X509_free(cert);
    return name;
}
