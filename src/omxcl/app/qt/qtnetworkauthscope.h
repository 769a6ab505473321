#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// What a set of credentials is for: a server or a proxy, reduced to scheme,
// host and port, and the realm it names.
struct QtNetworkAuthScope
{
    bool proxy = false;
    QUrl rootUrl;
    QString realm;

    QtNetworkAuthScope() = default;
    QtNetworkAuthScope(bool proxy, const QUrl& rootUrl, const QString& realm)
        : proxy(proxy), rootUrl(rootUrl), realm(realm)
    {
    }

    bool isValid() const { return rootUrl.isValid(); }

    friend bool operator==(const QtNetworkAuthScope& a, const QtNetworkAuthScope& b)
    {
        return a.proxy == b.proxy && a.realm == b.realm && a.rootUrl == b.rootUrl;
    }
    friend bool operator!=(const QtNetworkAuthScope& a, const QtNetworkAuthScope& b) { return !(a == b); }

    // Proxy scopes first, then by URL, then by realm (case-sensitive).
    bool operator<(const QtNetworkAuthScope& other) const;
};

size_t qHash(const QtNetworkAuthScope& scope, size_t seed = 0);

Q_DECLARE_METATYPE(QtNetworkAuthScope)
