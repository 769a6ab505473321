#pragma once

#include <QSharedPointer>
#include <QString>

class BlowfishCipher;

// A secret as a stored row holds it: ciphered behind a marker. A row without
// the marker was written in the clear by an older version and reads as is.
class AppStoredSecret
{
public:
    explicit AppStoredSecret(QSharedPointer<BlowfishCipher> cipher);

    // Empty stays empty: there is nothing to hide.
    QString protect(const QString& clearText) const;
    // False (and an empty text) for a marked row that does not decipher.
    bool reveal(const QString& stored, QString* clearText) const;

    static bool isProtected(const QString& stored);

private:
    QSharedPointer<BlowfishCipher> m_cipher;
};
