#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

// The test master's authority: issues certificates for requests and checks
// that a peer's certificate is one of its own.
class RcTestMasterCa
{
public:
    RcTestMasterCa() = default;
    ~RcTestMasterCa();
    RcTestMasterCa(const RcTestMasterCa&) = delete;
    RcTestMasterCa& operator=(const RcTestMasterCa&) = delete;

    bool load(const QByteArray& certPem, const QByteArray& keyPem);
    // The PEM certificate for a PEM request; empty when the request does not verify.
    QByteArray sign(const QByteArray& csrPem);
    // The common name of a certificate this authority issued; empty otherwise.
    QString issuedName(const QSslCertificate& certificate) const;

private:
    X509* m_cert = nullptr;
    EVP_PKEY* m_key = nullptr;
    long m_serial = 1000;
};
