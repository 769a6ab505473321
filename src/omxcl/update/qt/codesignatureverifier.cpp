/*
 * Holds the process-wide trust file path and two lists of accepted signers, and matches signer
 * names against a list. signerName(), implemented in a platform source, yields the name; verify()
 * accepts it only if the signature is valid and the name is listed. The free functions build a new
 * verifier from the current settings at each call, so a changed setting counts from the next
 * check.
 */
#include "update/qt/codesignatureverifier.h"

#include <QMutex>

namespace {
// One mutex covers all three settings.
struct SignatureSettingsStore
{
    QMutex mutex;
    QString trustFile;
    QStringList installerNames{QStringLiteral("Veltrane")};
    QStringList executableNames{QStringLiteral("Veltrane")};
};

SignatureSettingsStore& signatureSettings()
{
    // Built at first use, which C++ makes thread safe, so static initialisers in other sources can
    // already use the settings.
    static SignatureSettingsStore store;
    return store;
}
} // namespace

CodeSignatureVerifier::CodeSignatureVerifier(QString trustFile, QStringList signerNames)
    : m_trustFile(std::move(trustFile)), m_signerNames(std::move(signerNames))
{
}

bool CodeSignatureVerifier::isAcceptedSigner(const QString& name, const QStringList& accepted)
{
    // The whole name: a certificate whose name merely contains a listed one
    // must not pass.
    if (name.isEmpty())
        return false;
    for (const QString& a : accepted) {
        if (!a.isEmpty() && name.compare(a, Qt::CaseInsensitive) == 0)
            return true;
    }
    // An empty list ends here too: it accepts nobody, not everybody.
    return false;
}

bool CodeSignatureVerifier::verify(const QString& path) const
{
    const auto [ok, name] = signerName(path);
    return ok && isAcceptedSigner(name, m_signerNames);
}

QString CodeSignatureSettings::trustFile()
{
    // The returned copy is made before the locker is destroyed, so it is taken under the lock and
    // the caller holds nothing of the store.
    QMutexLocker lock(&signatureSettings().mutex);
    return signatureSettings().trustFile;
}

void CodeSignatureSettings::setTrustFile(const QString& path)
{
    QMutexLocker lock(&signatureSettings().mutex);
    signatureSettings().trustFile = path;
}

QStringList CodeSignatureSettings::installerSignerNames()
{
    QMutexLocker lock(&signatureSettings().mutex);
    return signatureSettings().installerNames;
}

void CodeSignatureSettings::setInstallerSignerNames(const QStringList& names)
{
    QMutexLocker lock(&signatureSettings().mutex);
    signatureSettings().installerNames = names;
}

QStringList CodeSignatureSettings::executableSignerNames()
{
    QMutexLocker lock(&signatureSettings().mutex);
    return signatureSettings().executableNames;
}

void CodeSignatureSettings::setExecutableSignerNames(const QStringList& names)
{
    QMutexLocker lock(&signatureSettings().mutex);
    signatureSettings().executableNames = names;
}

bool checkInstallerSignature(const std::string& path)
{
    return CodeSignatureVerifier(CodeSignatureSettings::trustFile(), CodeSignatureSettings::installerSignerNames())
        .verify(QString::fromStdString(path));
}

std::pair<bool, QString> installerSignerName(const std::string& path)
{
    // The list can be empty because signerName() does not consult it. True therefore means a valid
    // signature, not an accepted signer.
    return CodeSignatureVerifier(CodeSignatureSettings::trustFile(), {}).signerName(QString::fromStdString(path));
}

bool verifyExecutableSignature(const QString& path)
{
    return CodeSignatureVerifier(CodeSignatureSettings::trustFile(), CodeSignatureSettings::executableSignerNames())
        .verify(path);
}
