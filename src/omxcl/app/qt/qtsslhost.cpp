/*
 * Hashes a TLS server with its key and converts the pair to and from nested variant maps, leaving
 * the key part to the public key functions. Both directions must use the same entry names.
 */
#include "app/qt/qtsslhost.h"

#include <QVariantMap>

size_t qHash(const QtSslHost& host, size_t seed)
{
    // Covers the four fields that equality compares, so equal hosts hash alike.
    return qHashMulti(seed, host.hp.host, host.hp.port) + qHash(host.key.key, seed) + qHash(host.key.alg, seed);
}

QVariant toVariant(const QtSslHost& host)
{
    // Port and algorithm do not count: a host with only port 443 set becomes null and reads back
    // as the default.
    if (host.empty())
        return QVariant();
    QVariant hp;
    if (!host.hp.host.isEmpty()) {
        QVariantMap m;
        m.insert(QStringLiteral("host"), host.hp.host);
        m.insert(QStringLiteral("port"), host.hp.port);
        hp = m;
    }
    QVariantMap m;
    m.insert(QStringLiteral("hp"), hp);
    m.insert(QStringLiteral("key"), toVariant(host.key));
    return m;
}

QtSslHost qtSslHostFromVariant(const QVariant& v)
{
    if (v.isNull())
        return {};
    const QVariantMap m = v.toMap();
    QtHostAndPort hp;
    const QVariant hpv = m.value(QStringLiteral("hp"));
    // A missing entry is an invalid variant, which is null too, so both cases keep the default
    // host and port.
    if (!hpv.isNull()) {
        const QVariantMap hpm = hpv.toMap();
        hp.host = hpm.value(QStringLiteral("host")).toString();
        hp.port = hpm.value(QStringLiteral("port")).toInt();
    }
    return QtSslHost(hp, qtSslHostPublicKeyFromVariant(m.value(QStringLiteral("key"))));
}

namespace {
const int s_qtsslhostRegistered = (qRegisterMetaType<QtSslHost>("QtSslHost"),
                          qRegisterMetaType<QtSslHostPublicKey>("QtSslHostPublicKey"), 0);
}
