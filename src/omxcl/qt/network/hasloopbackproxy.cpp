/*
 * Looks for a loopback host among the proxies. Names are compared as exact text without any
 * lookup, and NoProxy entries are skipped.
 */
#include "qt/network/hasloopbackproxy.h"

bool hasLoopbackProxy(const QList<QNetworkProxy>& proxies)
{
    static const QStringList loopbackNames = {"localhost", "127.0.0.1", "::1",
                                              "0000:0000:0000:0000:0000:0000:0000:0001"};
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() != QNetworkProxy::NoProxy && loopbackNames.contains(proxy.hostName(), Qt::CaseSensitive))
            return true;
    }
    return false;
}
