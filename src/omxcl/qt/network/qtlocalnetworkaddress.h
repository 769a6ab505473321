#pragma once

class QString;
class QUrl;

// Whether a host is this machine or a private network: a loopback,
// link-local, unique-local or private-use address literal, or "localhost".
// Other names are never resolved for this: a name may point anywhere.
class QtLocalNetworkAddress
{
public:
    static bool isLocalHost(const QString& host);
    // A local file, or a URL whose host is local.
    static bool isLocalUrl(const QUrl& url);
};
