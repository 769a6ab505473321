/*
 * Checks a file's CMS signature with OpenSSL and returns the name of its one signer. signerName()
 * gets the signature from SignedFileParts, builds a certificate store from the PEM trust file, and
 * streams the signed start of the file through a custom BIO into CMS_verify(). The name is read
 * from the certificate only after that has succeeded. A failed step gives false and an empty name,
 * and so does a signer without a common name.
 */
#include "update/qt/codesignatureverifier.h"

#include "qtapplogstream.h"
#include "update/qt/signedfileparts.h"

#include <QFile>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <memory>

namespace {
// The free function is part of the type, so the smart pointers below store no function pointer and
// release their object on each early return.
template <typename T, void (*F)(T*)>
struct SslFree
{
    void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, SslFree<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, SslFree<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, SslFree<X509_STORE, X509_STORE_free>>;

// Certificates and CRLs of a PEM file; CRLs are checked only when present.
StorePtr loadTrust(const QString& trustFile)
{
    QFile file(trustFile);
    if (trustFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray pem = file.readAll();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    if (!infos)
        return nullptr;
    StorePtr store(X509_STORE_new());
    int certs = 0, crls = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 && X509_STORE_add_cert(store.get(), info->x509) == 1)
            ++certs;
        if (info->crl && X509_STORE_add_crl(store.get(), info->crl) == 1)
            ++crls;
    }
    // The store keeps its own references to the certificates and CRLs added, so the list can be
    // freed before the store is used.
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    // An empty store could confirm no chain; null lets the caller log the cause.
    if (certs == 0)
        return nullptr;
    // CRL_CHECK covers only the signer's certificate, CRL_CHECK_ALL the rest of the chain. With
    // them a missing CRL is an error, so a trust file that holds one CRL needs one for each issuer
    // in the chain.
    if (crls > 0)
        X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    // Code signing certificates carry no e-mail protection use.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

QString commonName(X509* cert)
{
    X509_NAME* subject = X509_get_subject_name(cert);
    // The search starts before the first entry, so of several common names the first one counts.
    const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    if (at < 0)
        return {};
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
    unsigned char* utf8 = nullptr;
    // The certificate may hold the name in another encoding. The call converts it into a buffer of
    // its own, which OPENSSL_free() has to release.
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0)
        return {};
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return name;
}

// The signed bytes, read from the file as the check digests them and no
// further than they reach. A file cut meanwhile is a read error, where a
// memory map of it would kill the process with SIGBUS.
struct BoundedFileSource
{
    QFile* file;
    // Bytes still to deliver; signerName() requires it to reach 0.
    qint64 left;
};

int boundedFileRead(BIO* bio, char* out, int size)
{
    auto* source = static_cast<BoundedFileSource*>(BIO_get_data(bio));
    if (source->left == 0)
        return 0;
    const qint64 n = source->file->read(out, qMin<qint64>(size, source->left));
    // The read failed, or the file ended with bytes still owed. Returning 0 would present the
    // shortened content as complete.
    if (n <= 0)
        return -1;
    source->left -= n;
    return int(n);
}

long boundedFileCtrl(BIO* bio, int cmd, long, void*)
{
    if (cmd == BIO_CTRL_EOF)
        return static_cast<BoundedFileSource*>(BIO_get_data(bio))->left == 0;
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO* boundedFileBio(BoundedFileSource& source)
{
    // Made once for the process, because each BIO_get_new_index() call uses up a type number from
    // a limited range. If it fails, the null is kept and later calls return null too.
    static BIO_METHOD* const method = [] {
        const int type = BIO_get_new_index();
        BIO_METHOD* m = type > 0 ? BIO_meth_new(type | BIO_TYPE_SOURCE_SINK, "bounded file") : nullptr;
        if (m && (BIO_meth_set_read(m, boundedFileRead) != 1 || BIO_meth_set_ctrl(m, boundedFileCtrl) != 1)) {
            BIO_meth_free(m);
            m = nullptr;
        }
        return m;
    }();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (bio) {
        // Only borrowed: the method has no destroy callback, so the source must outlive the BIO.
        BIO_set_data(bio, &source);
        BIO_set_init(bio, 1);
    }
    return bio;
}
} // namespace

std::pair<bool, QString> CodeSignatureVerifier::signerName(const QString& path) const
{
    SignedFileParts parts;
    if (!parts.read(path))
        return {false, {}};
    StorePtr store = loadTrust(m_trustFile);
    if (!store) {
        OMX_LOG_DEFAULT << "[CodeSignatureVerifier]: no trusted certificate in the trust file";
        return {false, {}};
    }
    // d2i_CMS_ContentInfo() advances the pointer it is given, hence a separate variable.
    const unsigned char* der = reinterpret_cast<const unsigned char*>(parts.signature.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &der, long(parts.signature.size())));
    if (!cms)
        return {false, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}};
    // The signed range runs from byte 0 through the version record: an offset of 1000 and a record
    // of 20 bytes give 1020. file, source and content are declared in this order so that each is
    // destroyed before what it points to.
    BoundedFileSource source{&file, parts.versionOffset + parts.versionRecord.size()};
    BioPtr content(boundedFileBio(source));
    // No extra certificates are passed, so the signer's must come with the signature and chain to
    // the store. The test of left rejects a success reached without reading the whole signed
    // range.
    const bool ok = content && CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) == 1 &&
                    source.left == 0;
    // CMS_verify() can leave entries in the thread's error queue, where later OpenSSL calls would
    // find them.
    ERR_clear_error();
    if (!ok)
        return {false, {}};
    STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
    if (!signers)
        return {false, {}};
    // One signer: a second one would leave open whose name counts.
    const QString name = sk_X509_num(signers) == 1 ? commonName(sk_X509_value(signers, 0)) : QString();
    // Frees the list alone; the certificates in it belong to the CMS structure.
    sk_X509_free(signers);
    return {!name.isEmpty(), name};
}
