// A downloaded installer's bytes as the update check reads them: the
// trailer, the version record and the CMS signature, against a trust file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "fuzzsupport.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/qtappmoduleupdatedatachecker.h"
#include "update/qt/signedfileparts.h"

namespace {
// Set up once per process: a temporary folder, a trust file with a self-signed P-256 root named
// Fuzz Root, and a path that each input overwrites. The private key is freed without being written
// out.
struct SignedInstallerRig
{
    // Must stay the first member: trust and file are initialized from it, in declaration order.
    QTemporaryDir dir;
    QString trust = dir.filePath("trust.pem");
    QString file = dir.filePath("installer.bin");

    SignedInstallerRig()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // X.509 counts versions from zero, so 2 means v3.
        X509_set_version(cert, 2);
        // Offsets are seconds from now: valid from an hour ago until a day ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Fuzz Root"), -1, -1, 0);
        // Copies the subject, so the subject must be complete by now; signing comes last because
        // it covers the fields set before it.
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_sign(cert, key, EVP_sha256());
        FILE* out = std::fopen(trust.toLocal8Bit().constData(), "w");
        if (out) {
            PEM_write_X509(out, cert);
            std::fclose(out);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SignedInstallerRig rig;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SignedFileParts fromBytes;
    const bool parsed = fromBytes.read(bytes);
    // The parts must fill the input exactly: a 20-byte record at offset 100 and a 300-byte
    // signature need 420 bytes plus the trailer.
    if (parsed && (fromBytes.versionOffset + fromBytes.versionRecord.size() + fromBytes.signature.size() +
                       SignedFileParts::kTrailerSize != bytes.size() ||
                   fromBytes.signature.isEmpty()))
        __builtin_trap();
    {
        // Leaving this block closes and flushes the file before the readers below open it by name.
        QFile f(rig.file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    SignedFileParts fromFile;
    if (fromFile.read(rig.file) != parsed || (parsed && fromFile.signature != fromBytes.signature))
        __builtin_trap();
    // Nothing here is signed by the trusted root: every file must fail.
    if (CodeSignatureVerifier(rig.trust, {"Fuzz Root"}).verify(rig.file))
        __builtin_trap();
    std::string product, file;
    (void)QtAppModuleUpdateDataChecker::readInstallerVersion(rig.file, product, file);
    return 0;
}
