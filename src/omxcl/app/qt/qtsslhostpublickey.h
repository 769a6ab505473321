#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

// The public key a TLS server presented, in its producer's encoding.
struct QtSslHostPublicKey
{
    QByteArray key;
    int alg = 0;

    QtSslHostPublicKey() = default;
    QtSslHostPublicKey(const QByteArray& key, int alg) : key(key), alg(alg) {}

    bool empty() const { return key.isEmpty(); }

    friend bool operator==(const QtSslHostPublicKey& a, const QtSslHostPublicKey& b)
    {
        return a.alg == b.alg && a.key == b.key;
    }
    friend bool operator!=(const QtSslHostPublicKey& a, const QtSslHostPublicKey& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(QtSslHostPublicKey)

// Key/value form: null for an empty key (its algorithm is not carried),
// otherwise {"key", "alg"}.
QVariant toVariant(const QtSslHostPublicKey& key);
QtSslHostPublicKey qtSslHostPublicKeyFromVariant(const QVariant& v);
