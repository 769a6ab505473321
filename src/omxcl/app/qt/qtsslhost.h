#pragma once

#include "app/qt/qtsslhostpublickey.h"
#include "inet/qt/download/qthostandport.h"

#include <QMetaType>
#include <QVariant>

// A TLS server and the key it presented. The default value stands for no host.
struct QtSslHost
{
    QtHostAndPort hp;
    QtSslHostPublicKey key;

    QtSslHost(const QtHostAndPort& hp = QtHostAndPort(), const QtSslHostPublicKey& key = QtSslHostPublicKey())
        : hp(hp), key(key)
    {
    }

    bool empty() const { return hp.host.isEmpty() && key.key.isEmpty(); }

    friend bool operator==(const QtSslHost& a, const QtSslHost& b)
    {
        return a.key.alg == b.key.alg && a.hp.port == b.hp.port && a.hp.host == b.hp.host && a.key.key == b.key.key;
    }
    friend bool operator!=(const QtSslHost& a, const QtSslHost& b) { return !(a == b); }
};

size_t qHash(const QtSslHost& host, size_t seed = 0);

Q_DECLARE_METATYPE(QtSslHost)

// Key/value form carried in IPC messages: null for an empty host, otherwise
// {"hp": null or {"host", "port"}, "key": the key's form}.
QVariant toVariant(const QtSslHost& host);
QtSslHost qtSslHostFromVariant(const QVariant& v);
