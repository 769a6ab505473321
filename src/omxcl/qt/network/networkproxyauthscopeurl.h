#pragma once

#include <QNetworkProxy>
#include <QUrl>

// The root URL under which a proxy's credentials are asked for and stored:
// networkProxyToUrl without credentials, with "https" for an HttpProxy (the
// HTTPS proxy) so it never meets the HTTP caching proxy's "http" scope.
QUrl networkProxyAuthScopeUrl(const QNetworkProxy& proxy);
