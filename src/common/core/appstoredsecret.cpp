/*
 * Writes a secret as a marker followed by the Base64 of its ciphered text, and reads it back by
 * testing for that marker first.
 */
#include "appstoredsecret.h"

#include "qt/db/blowfishcipher.h"

namespace {
// Changing this text would make every row already written with it read as clear text.
const QLatin1String kSecretMarker("vltsecret1:");
}

AppStoredSecret::AppStoredSecret(QSharedPointer<BlowfishCipher> cipher) : m_cipher(std::move(cipher))
{
}

QString AppStoredSecret::protect(const QString& clearText) const
{
    if (clearText.isEmpty() || !m_cipher)
        return clearText;
    return kSecretMarker + QString::fromLatin1(m_cipher->encryptString(clearText).toBase64());
}

bool AppStoredSecret::reveal(const QString& stored, QString* clearText) const
{
    clearText->clear();
    if (!isProtected(stored)) {
        *clearText = stored;
        return true;
    }
    if (!m_cipher)
        return false;
    // Strict decoding: by default Qt skips invalid characters, and a damaged row would reach the
    // cipher as different bytes.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kSecretMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !m_cipher->tryDecryptToString(*decoded, clearText)) {
        // Drops anything a failed decryption may have left in the output.
        clearText->clear();
        return false;
    }
    return true;
}

bool AppStoredSecret::isProtected(const QString& stored)
{
    return stored.startsWith(kSecretMarker);
}
