/*
 * Converts a server's public key to and from a variant map; both directions share the entry names.
 */
#include "app/qt/qtsslhostpublickey.h"

#include <QVariantMap>

QVariant toVariant(const QtSslHostPublicKey& key)
{
    if (key.empty())
        return QVariant();
    QVariantMap m;
    m.insert(QStringLiteral("key"), key.key);
    m.insert(QStringLiteral("alg"), key.alg);
    return m;
}

QtSslHostPublicKey qtSslHostPublicKeyFromVariant(const QVariant& v)
{
    if (v.isNull())
        return {};
    // Missing entries turn into an empty key and algorithm 0.
    const QVariantMap m = v.toMap();
    return QtSslHostPublicKey(m.value(QStringLiteral("key")).toByteArray(),
                              m.value(QStringLiteral("alg")).toInt());
}
