#pragma once

#include <QUrl>

// Every address of the maker's services is built on one base address: a
// build setting that the environment variable VLT_SERVICES_BASE_URL overrides.
class AppServicesAddress
{
public:
    static QUrl baseUrl();
    // The base address with the path appended ("support.htm" and the like).
    static QUrl url(const QString& path);
    // Appends an encoded query text, joined with "&" to a query the URL has.
    static void appendQuery(QUrl& url, const QString& query);
};
