/*
 * Builds a small P-256 certificate hierarchy in memory with OpenSSL and signs byte strings with
 * it. CAs and signers share one table keyed by id, and a CA has to be made before the signers that
 * name it, because their certificates are signed with the key found there. Signing covers the
 * payload followed by the version record, then appends a detached CMS signature and a trailer
 * built from the two lengths. The trust file is assembled from the same table: CA certificates
 * first, then CRLs when revoked signers are named.
 */
#include "testcodesigning.h"

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/signedfileparts.h"
#include "update/qt/winbinaryfileversioninfo.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sstream>

namespace {
struct Identity
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    QString ca;
};

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The context is an uninitialised stack struct; this clears its configuration database
    // pointer, which the plain string values used here do not need.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the original still has to be freed here.
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: its own name becomes the issuer name and its
// own key signs it. The caller owns the returned certificate; the key keeps its own reference
// count and stays the caller's too.
X509* makeCert(EVP_PKEY* key, const QString& cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, bool expired, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    if (expired) {
        // The window runs from three days ago to one day ago, so it was once valid and is now
        // over.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3 * 86400);
        X509_gmtime_adj(X509_getm_notAfter(cert), -86400);
    } else {
        // Starting an hour back means the certificate is already valid when a test uses it at
        // once.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 86400);
    }
    X509_set_pubkey(cert, key);
    // This points into the certificate itself, so the CN added below lands there directly. It must
    // be added before the issuer name is set, since a self-signed certificate copies this name.
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray utf8 = cn.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8.constData()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* issuing = issuer ? issuer : cert;
    if (ca) {
        addExtension(cert, issuing, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuing, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuing, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuing, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, issuing, NID_ext_key_usage, "codeSigning");
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}
} // namespace

// Owns the keys and certificates: Identity holds bare pointers and its copies share them, so they
// are freed once, from this table, in the destructor.
struct TestCodeSigning::Data
{
    QHash<QString, Identity> ids;
    // One counter for all CAs, so no two certificates made by this object share a serial, which is
    // what a CRL entry names.
    long serial = 1;
};

TestCodeSigning::TestCodeSigning() : d(std::make_unique<Data>()) {}

TestCodeSigning::~TestCodeSigning()
{
    for (const Identity& i : std::as_const(d->ids)) {
        X509_free(i.cert);
        EVP_PKEY_free(i.key);
    }
}

void TestCodeSigning::makeCa(const QString& id, const QString& commonName)
{
    Identity i;
    i.key = EVP_EC_gen("P-256");
    i.cert = makeCert(i.key, commonName, nullptr, nullptr, true, false, d->serial++);
    d->ids.insert(id, i);
}

void TestCodeSigning::makeSigner(const QString& id, const QString& commonName, const QString& ca, bool expired)
{
    // The reference points into the hash and may dangle after the insert below, so it is used
    // before that.
    const Identity& issuer = d->ids[ca];
    Identity i;
    i.key = EVP_EC_gen("P-256");
    i.cert = makeCert(i.key, commonName, issuer.cert, issuer.key, false, expired, d->serial++);
    // Remembered so that writeTrustFile() can put a revoked signer on its own CA's CRL.
    i.ca = ca;
    d->ids.insert(id, i);
}

// The PEM text is collected in memory and written in one go; the result is true when the file
// opens and takes all of it.
bool TestCodeSigning::writeTrustFile(const QString& path, const QStringList& cas, const QStringList& revoked) const
{
    BIO* out = BIO_new(BIO_s_mem());
    for (const QString& ca : cas)
        PEM_write_bio_X509(out, d->ids.value(ca).cert);
    for (const QString& ca : cas) {
        // With nobody revoked the file holds no CRL at all. Otherwise each listed CA gets one,
        // even an empty one: with CAs A and B and a revoked signer of A, A's CRL has one entry and
        // B's has none.
        if (revoked.isEmpty())
            break;
        const Identity& issuer = d->ids.value(ca);
        X509_CRL* crl = X509_CRL_new();
        X509_CRL_set_version(crl, 1);
        X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer.cert));
        ASN1_TIME* now = X509_gmtime_adj(nullptr, -60);
        ASN1_TIME* next = X509_gmtime_adj(nullptr, 86400);
        X509_CRL_set1_lastUpdate(crl, now);
        X509_CRL_set1_nextUpdate(crl, next);
        for (const QString& r : revoked) {
            const Identity& s = d->ids.value(r);
            if (s.ca != ca)
                continue;
            X509_REVOKED* rev = X509_REVOKED_new();
            X509_REVOKED_set_serialNumber(rev, X509_get_serialNumber(s.cert));
            X509_REVOKED_set_revocationDate(rev, now);
            // The add0 call hands `rev` over to the CRL, so it is not freed here. The set1 and
            // revocation date calls copied `now` and `next`, which therefore are.
            X509_CRL_add0_revoked(crl, rev);
        }
        ASN1_TIME_free(now);
        ASN1_TIME_free(next);
        // Sorting by serial changes the encoded list, so it has to happen before the signature is
        // made.
        X509_CRL_sort(crl);
        X509_CRL_sign(crl, issuer.key, EVP_sha256());
        PEM_write_bio_X509_CRL(out, crl);
        X509_CRL_free(crl);
    }
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the BIO is freed after the write.
    const long n = BIO_get_mem_data(out, &data);
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(data, n) == n;
    BIO_free(out);
    return ok;
}

// For a 1000-byte payload and a 200-byte record, the signature covers the first 1200 bytes, and
// the trailer is built from 200 and the signature's length.
QByteArray TestCodeSigning::sign(const QByteArray& payload, const QByteArray& versionRecord,
                                 const QString& signer) const
{
    const Identity& s = d->ids.value(signer);
    const QByteArray content = payload + versionRecord;
    // The BIO reads `content` in place without copying it, so the array must outlive it.
    BIO* in = BIO_new_mem_buf(content.constData(), int(content.size()));
    STACK_OF(X509)* chain = sk_X509_new_null();
    // CMS_BINARY keeps OpenSSL from translating line endings, which would alter the signed bytes;
    // CMS_DETACHED leaves the content out of the signature. The extra chain is empty, so the
    // structure carries the signer's certificate but not its CA's.
    CMS_ContentInfo* cms = CMS_sign(s.cert, s.key, chain, in, CMS_BINARY | CMS_DETACHED);
    QByteArray der;
    if (cms) {
        unsigned char* buf = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &buf);
        if (n > 0)
            der = QByteArray(reinterpret_cast<const char*>(buf), n);
        OPENSSL_free(buf);
        CMS_ContentInfo_free(cms);
    }
    sk_X509_free(chain);
    BIO_free(in);
    return content + der + SignedFileParts::trailer(versionRecord.size(), der.size());
}

bool TestCodeSigning::signFile(const QString& path, const QByteArray& payload, const QByteArray& versionRecord,
                               const QString& signer) const
{
    QFile file(path);
    const QByteArray bytes = sign(payload, versionRecord, signer);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each version is set twice, as text and parsed from that text, so both forms in the record agree.
QByteArray TestCodeSigning::versionRecord(const QString& productVersion, const QString& fileVersion)
{
    WinBinaryFileVersionInfo info;
    info.ProductName = "Veltrane";
    info.ProductVersion = productVersion.toStdString();
    info.FileVersion = fileVersion.toStdString();
    info.productVersion.fromString(info.ProductVersion);
    info.fileVersion.fromString(info.FileVersion);
    std::ostringstream out;
    omxJsonSerializeObject(info, out, 0);
    return QByteArray::fromStdString(out.str());
}
