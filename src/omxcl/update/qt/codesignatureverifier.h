#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// Verifies a file's signature against the certificates (and CRLs) of a trust
// file and accepts the signers of a list. One verifier type serves the
// installer check and the admin service's check of programs, each with its
// own list.
class CodeSignatureVerifier
{
public:
    CodeSignatureVerifier(QString trustFile, QStringList signerNames);

    // Signature valid and the signer's whole name, in any letter case, listed.
    bool verify(const QString& path) const;
    // The name of the signer of a valid signature.
    std::pair<bool, QString> signerName(const QString& path) const;

    static bool isAcceptedSigner(const QString& name, const QStringList& accepted);

private:
    QString m_trustFile;
    QStringList m_signerNames;
};

// The settings behind the two uses; the application sets them at start.
class CodeSignatureSettings
{
public:
    static QString trustFile();
    static void setTrustFile(const QString& path);
    static QStringList installerSignerNames();
    static void setInstallerSignerNames(const QStringList& names);
    static QStringList executableSignerNames();
    static void setExecutableSignerNames(const QStringList& names);
};

// UTF-8 paths, as the update workers hold them.
bool checkInstallerSignature(const std::string& path);
std::pair<bool, QString> installerSignerName(const std::string& path);
bool verifyExecutableSignature(const QString& path);
