#pragma once

#include <QByteArray>
#include <QString>

// Keys and signatures made by the openssl program, as a plug-in author makes them.
namespace TestPluginSigning {

// A new RSA private key of that many bits, PEM, in the file; false when openssl fails.
bool makeRsaKey(const QString& privatePemPath, int bits = 3072);
// The PKCS#1 public half of a private key file.
QByteArray publicKeyOf(const QString& privatePemPath);
// The raw bytes of `openssl dgst -sha256 -sign` over message; empty on failure.
QByteArray sign(const QByteArray& message, const QString& privatePemPath);
// Writes "signature.dat" into folder over its raw (or normalised) folder digest.
bool signFolder(const QString& folder, const QString& privatePemPath, bool normalised = false);

} // namespace TestPluginSigning
