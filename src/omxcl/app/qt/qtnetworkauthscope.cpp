/*
 * Orders, hashes and registers credential scopes so that they can serve as container keys.
 */
#include "app/qt/qtnetworkauthscope.h"

#include <QHashFunctions>

bool QtNetworkAuthScope::operator<(const QtNetworkAuthScope& other) const
{
    // The flags differ here, so a true one means this scope is the proxy and sorts first.
    if (proxy != other.proxy)
        return proxy;
    if (rootUrl != other.rootUrl)
        return rootUrl < other.rootUrl;
    return realm < other.realm;
}

size_t qHash(const QtNetworkAuthScope& scope, size_t seed)
{
    return qHashMulti(seed, scope.rootUrl, scope.realm) + (scope.proxy ? 1 : 0);
}

namespace {
const int s_qtnetworkauthscopeRegistered = (qRegisterMetaType<QtNetworkAuthScope>("QtNetworkAuthScope"), 0);
}
