#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// Throw-away certification authorities and signers for signed-file tests:
// keys and certificates made in memory, files signed in the program's
// Linux form (payload, version record, detached CMS, trailer).
class TestCodeSigning
{
public:
    TestCodeSigning();
    ~TestCodeSigning();

    // A CA; `trustedCa` names the one whose certificate goes into trustFile().
    void makeCa(const QString& id, const QString& commonName);
    // A signer certified by CA `ca`; expired signers ended yesterday.
    void makeSigner(const QString& id, const QString& commonName, const QString& ca, bool expired = false);
    // The PEM of these CAs' certificates (and a CRL revoking `revoked` signers).
    bool writeTrustFile(const QString& path, const QStringList& cas, const QStringList& revoked = {}) const;

    // Appends the record and the signature of `signer` to the payload.
    QByteArray sign(const QByteArray& payload, const QByteArray& versionRecord, const QString& signer) const;
    bool signFile(const QString& path, const QByteArray& payload, const QByteArray& versionRecord,
                  const QString& signer) const;
    // The key/value record of an installer's product and file versions.
    static QByteArray versionRecord(const QString& productVersion, const QString& fileVersion);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
