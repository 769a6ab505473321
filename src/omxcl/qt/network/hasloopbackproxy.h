#pragma once

#include <QList>
#include <QNetworkProxy>

// Whether one of the proxies is a real proxy on this machine's loopback
// address; sandboxed tools then need the loopback network.
bool hasLoopbackProxy(const QList<QNetworkProxy>& proxies);
