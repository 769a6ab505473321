/*
 * A host and port pair usable as a QHash key: equality and qHash read the same two fields, so
 * equal pairs hash alike.
 */
#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// The key of a connections map: where a consumer is connected to.
struct QtHostAndPort
{
    QString host;
    int port = 0;

    QtHostAndPort() = default;
    QtHostAndPort(const QString& host, int port) : host(host), port(port) {}

    friend bool operator==(const QtHostAndPort& a, const QtHostAndPort& b)
    {
        // Hosts compare case-sensitively: "A.org" and "a.org" are two keys.
        return a.port == b.port && a.host == b.host;
    }
    friend bool operator!=(const QtHostAndPort& a, const QtHostAndPort& b) { return !(a == b); }
};

inline size_t qHash(const QtHostAndPort& hp, size_t seed = 0)
{
    return qHashMulti(seed, hp.host, hp.port);
}

Q_DECLARE_METATYPE(QtHostAndPort)
