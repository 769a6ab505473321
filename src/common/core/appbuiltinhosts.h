#pragma once

#include <QStringList>
#include <QUrl>

// The short list of the maker's own service hosts, a build setting (empty
// by default); the program may set it once at start-up.
class AppBuiltInHosts
{
public:
    static QStringList hosts();
    static void setHosts(const QStringList& hosts);
};

// True when the URL's host is a listed name or a subdomain of one.
bool isHostInBuiltInList(const QUrl& url);
