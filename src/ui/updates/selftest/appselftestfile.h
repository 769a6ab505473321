#pragma once

#include <QString>
#include <QUrl>

// The file the self-test downloads and the digest it must have. The server is
// set like the services' address: the key "selfTestFileServerUrl" of
// settings.ini in the data folder, else the build's default; "host:port" is
// taken as an https address.
class AppSelfTestFile
{
public:
    static constexpr const char* Path = "selftest/vltinst-lite-lngs.exe";
    // MD5 of the file the server keeps (the tests' fixture of the same name).
    static constexpr const char* ExpectedMd5 = "de930803f4f10b3a979ad3e669b6aa2e";
    static constexpr const char* SettingsKey = "selfTestFileServerUrl";

    // settingsFile: settings.ini of the data folder; empty skips it.
    static QUrl url(const QString& settingsFile);
    static QUrl serverUrl(const QString& settingsFile);
    // "host:port" and "host" become https addresses; empty or invalid: empty.
    static QUrl parseServer(const QString& text);
};
