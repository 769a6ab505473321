#pragma once

#include "qt/misc/qtappconfigbase.h"
#include "wwwtestserver.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

// A loopback server that answers the online check, so an engine on a machine
// without a network still counts as online and starts its downloads. The
// program finds it as a user points it elsewhere: through "servicesBaseUrl" of
// settings.ini in the data folder. Lives as long as the test needs it.
struct LoopbackServicesAddress
{
    static constexpr const char* SettingsKey = "servicesBaseUrl";

    LoopbackServicesAddress()
    {
        server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
    }

    // Into settings.ini of the data folder the process's environment names now.
    void storeInDataFolder() const { storeIn(QtAppConfigBase().localDataDir().filePath("settings.ini")); }
    void storeIn(const QString& iniFile) const { writeSetting(iniFile, server.url("/")); }

    static void writeSetting(const QString& iniFile, const QByteArray& baseUrl)
    {
        QDir().mkpath(QFileInfo(iniFile).path());
        QSettings ini(iniFile, QSettings::IniFormat);
        ini.setValue(QLatin1String(SettingsKey), QString::fromUtf8(baseUrl));
        ini.sync();
    }

    // A settings file of its own naming baseUrl, for a test that runs the
    // program's parts in its own process; a new file each call, since the
    // program reads a file once.
    static QString scratchSettingsFile(const QByteArray& baseUrl)
    {
        static QTemporaryDir folder;
        static int count = 0;
        const QString file = folder.filePath(QStringLiteral("settings%1.ini").arg(++count));
        writeSetting(file, baseUrl);
        lastScratchBaseUrl() = baseUrl;
        return file;
    }
    // What the last scratch file named: a rig that opens its own data folder
    // later writes it there too.
    static QByteArray& lastScratchBaseUrl()
    {
        static QByteArray url;
        return url;
    }

    WwwTestServer server;
};
