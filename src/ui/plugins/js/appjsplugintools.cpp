/*
 * Decides whether a plug-in folder is signed: it hashes the folder's files in two ways and checks
 * the signature file against either digest with an RSA public key, using OpenSSL. isPluginSigned
 * leads the work, taking the digests from folderDigests and passing them to
 * verifySha256RsaSignature, which reads the key through rsaKeyFromPem. The functions share no
 * state. A failed step gives an empty or null value or false, which the next step takes as "not
 * signed".
 */
#include "js/appjsplugintools.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "qtapplogstream.h"

namespace {

const char kSignatureFile[] = "signature.dat";

QString withSlash(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

void AppEvpPkeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

std::pair<QByteArray, QByteArray> folderDigests(const QString& folder, const QString& excludedName,
                                                QCryptographicHash::Algorithm algorithm)
{
    // Hidden and system files are listed too, so adding one changes the digests.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The full path is compared, so only the file directly in the folder is left out; one of the
    // same name in a sub-folder is hashed.
    const QString excluded = excludedName.isEmpty() ? QString() : withSlash(folder) + excludedName;
    std::vector<std::pair<QString, QString>> entries;
    bool any = false;
    while (it.hasNext()) {
        const QString path = it.next();
        // Set before the exclusion: a folder with just the excluded file gives the digests of no
        // data, not an empty pair.
        any = true;
        if (!excluded.isEmpty() && path == excluded)
            continue;
        // The name is what follows the folder's text. For "p/x/a.js" the folder "p/x" gives
        // "/a.js" but "p/x/" gives "a.js", so signing and checking must spell the folder alike.
        entries.emplace_back(path.mid(folder.size()), path);
    }
    if (!any)
        return {};
    // The iterator promises no order, and the digests depend on it.
    std::sort(entries.begin(), entries.end());

    QCryptographicHash raw(algorithm);
    QCryptographicHash normalised(algorithm);
    for (const auto& [name, path] : entries) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray utf8Name = name.toUtf8();
        raw.addData(utf8Name);
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {};
        raw.addData(bytes);
        // Must come after the raw digest has taken the bytes, as it changes them in place.
        bytes.replace("\r\n", "\n");
        // Name and length of each file too, so a renamed or re-split file changes it.
        uchar length[8];
        // Big-endian, so the digest is the same on every machine: "/a.js" is preceded by seven
        // zero bytes and a 5.
        qToBigEndian<quint64>(quint64(utf8Name.size()), length);
        normalised.addData(QByteArrayView(reinterpret_cast<const char*>(length), 8));
        normalised.addData(utf8Name);
        // The length after the conversion: "x\r\ny" counts as 3 bytes, the same as "x\ny".
        qToBigEndian<quint64>(quint64(bytes.size()), length);
        normalised.addData(QByteArrayView(reinterpret_cast<const char*>(length), 8));
        normalised.addData(bytes);
    }
    return {raw.result(), normalised.result()};
}

AppEvpPkeyPtr rsaKeyFromPem(const QByteArray& pem, bool keyPair)
{
    if (pem.isEmpty())
        return {};
    EVP_PKEY* key = nullptr;
    const int selection = keyPair ? OSSL_KEYMGMT_SELECT_KEYPAIR : OSSL_KEYMGMT_SELECT_PUBLIC_KEY;
    OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", selection, nullptr, nullptr);
    if (!ctx)
        return {};
    const auto* data = reinterpret_cast<const unsigned char*>(pem.constData());
    size_t length = size_t(pem.size());
    const bool decoded = OSSL_DECODER_from_data(ctx, &data, &length) == 1;
    OSSL_DECODER_CTX_free(ctx);
    // Takes ownership before the checks, so a key is freed even when decoding failed or it is of
    // another type.
    AppEvpPkeyPtr result(key);
    if (!decoded || !result || EVP_PKEY_is_a(result.get(), "RSA") != 1)
        return {};
    return result;
}

bool verifySha256RsaSignature(const QByteArray& message, const QByteArray& publicKeyPem, const QByteArray& signature)
{
    if (message.isEmpty() || publicKeyPem.isEmpty() || signature.isEmpty())
        return false;
    const AppEvpPkeyPtr key = rsaKeyFromPem(publicKeyPem);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx)
        return false;
    // Belongs to the digest context and is freed with it, so it is not freed here.
    EVP_PKEY_CTX* pkeyCtx = nullptr;
    // Hashes the message once more: for a plug-in the message is the folder's digest, so the
    // signature is over the SHA-256 of that digest.
    if (EVP_DigestVerifyInit_ex(ctx.get(), &pkeyCtx, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1)
        return false;
    if (EVP_PKEY_CTX_set_rsa_padding(pkeyCtx, RSA_PKCS1_PADDING) != 1)
        return false;
    if (EVP_DigestVerifyUpdate(ctx.get(), message.constData(), size_t(message.size())) != 1)
        return false;
    // Compared with 1 because a failure can also be a negative number, which would convert to
    // true.
    return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                 size_t(signature.size())) == 1;
}

QByteArray pluginsSigningPublicKey(const QSettings* ini)
{
    // No settings, no such key or an empty value all lead to the built-in resource.
    const QString keyFile = ini ? ini->value(QStringLiteral("pluginsSigningPublicKeyFile")).toString() : QString();
    QFile pubKey(keyFile.isEmpty() ? QStringLiteral(":/key.pub.pem") : keyFile);
    if (!pubKey.open(QFile::ReadOnly)) {
        // Logged as the failed assertion; an empty key fails every check.
        OMX_LOG_DEFAULT << "ASSERTION FAILED: pubKey.open(QFile::ReadOnly), " OMX_SOURCE;
        return {};
    }
    return pubKey.readAll();
}

bool isPluginSigned(const QString& folder, const QByteArray& publicKeyPem)
{
    OMX_LOG_DEFAULT << "[GENERIC] checking if a plugin is signed (" << folder << ")";
    bool result = false;
    QFile file(withSlash(folder) + QLatin1String(kSignatureFile));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray signature = file.readAll();
        file.close();
        if (!signature.isEmpty()) {
            // One spelling of the folder, so the names hashed do not depend on the caller's trailing "/".
            QString base = folder;
            // Stops at one character, so the root "/" stays; "p/x//" becomes "p/x".
            while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
                base.chop(1);
            const auto [raw, normalised] =
                    folderDigests(base, QLatin1String(kSignatureFile), QCryptographicHash::Sha256);
            // Either digest is enough. The normalised one still matches when only the line endings
            // changed between LF and CRLF.
            result = (!raw.isEmpty() && verifySha256RsaSignature(raw, publicKeyPem, signature))
                    || (!normalised.isEmpty() && verifySha256RsaSignature(normalised, publicKeyPem, signature));
        }
    }
    OMX_LOG_DEFAULT << "[GENERIC] done checking if a plugin is signed (" << folder << "): " << (result ? 1 : 0);
    return result;
}

bool isPluginSigned(const QString& folder)
{
    return isPluginSigned(folder, pluginsSigningPublicKey());
}
