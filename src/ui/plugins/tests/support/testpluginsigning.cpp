/*
 * Makes RSA keys and signatures for the plug-in tests by running the openssl program. The helpers
 * all go through runOpenssl, which turns a failed start, a timeout, a crash or a non-zero exit
 * into an empty array. signFolder joins the parts: it digests a folder, signs the digest and
 * stores the result in that folder.
 */
#include "testpluginsigning.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "js/appjsplugintools.h"

namespace {

QByteArray runOpenssl(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // Gives openssl the end of its input; dgst would otherwise read on until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

} // namespace

namespace TestPluginSigning {

bool makeRsaKey(const QString& privatePemPath, int bits)
{
    // The key goes to the file, so success is judged by the file and not by the output.
    runOpenssl({QStringLiteral("genrsa"), QStringLiteral("-out"), privatePemPath, QString::number(bits)});
    return QFile::exists(privatePemPath) && QFile(privatePemPath).size() > 0;
}

QByteArray publicKeyOf(const QString& privatePemPath)
{
    return runOpenssl({QStringLiteral("rsa"), QStringLiteral("-in"), privatePemPath,
                       QStringLiteral("-RSAPublicKey_out")});
}

QByteArray sign(const QByteArray& message, const QString& privatePemPath)
{
    return runOpenssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"), privatePemPath},
                      message);
}

bool signFolder(const QString& folder, const QString& privatePemPath, bool normalised)
{
    const auto digests = folderDigests(folder, QStringLiteral("signature.dat"), QCryptographicHash::Sha256);
    // dgst hashes its input again, so the signature covers the SHA-256 of the digest.
    const QByteArray signature = sign(normalised ? digests.second : digests.first, privatePemPath);
    QFile file(folder + QStringLiteral("/signature.dat"));
    return !signature.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(signature) == signature.size();
}

} // namespace TestPluginSigning
