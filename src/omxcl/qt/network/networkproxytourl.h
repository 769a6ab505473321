#pragma once

#include <QNetworkProxy>
#include <QUrl>

// The URL form of a proxy: "socks5", "http" or "ftp" by its type, its host
// and port, and its user (and password) only when asked for. Other proxy
// types give an empty URL.
QUrl networkProxyToUrl(const QNetworkProxy& proxy, bool withCredentials);
