#pragma once

#include <QString>
#include <QUrl>

// Every address of the maker's services is built on one base address: the key
// "servicesBaseUrl" of settings.ini in the data folder, else a build setting.
// No environment variable: whoever starts the program must not redirect it.
class AppServicesAddress
{
public:
    static QUrl baseUrl();
    // The build setting, what a run gets with neither of the others.
    static QUrl builtInBaseUrl();
    // The base address with the path appended ("support.htm" and the like).
    static QUrl url(const QString& path);
    // Appends an encoded query text, joined with "&" to a query the URL has.
    static void appendQuery(QUrl& url, const QString& query);

    // The settings file the core helper opened; until then settings.ini of
    // the data folder as a plain start finds it. Read once per file.
    static void setSettingsFilePath(const QString& path);
    static constexpr const char* SettingsKey = "servicesBaseUrl";
};
