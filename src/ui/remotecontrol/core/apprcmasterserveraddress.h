#pragma once

#include <QString>
#include <QtGlobal>

class QSettings;

// Where the remote-control master server is and which authority it and every
// peer are certified by: a build setting each, which the keys
// "remoteControlMasterHost", "remoteControlMasterPort" and
// "remoteControlCaFile" of settings.ini replace. Never the environment: who
// starts the program must not replace the only trusted authority.
class AppRcMasterServerAddress
{
public:
    static constexpr quint16 DefaultPort = 42567;
    static constexpr const char* PeerName = "Veltrane Remote Control Master Server";
    static constexpr const char* BuiltInCaFile = ":/remote_control/ca.cer";
    static constexpr const char* HostKey = "remoteControlMasterHost";
    static constexpr const char* PortKey = "remoteControlMasterPort";
    static constexpr const char* CaFileKey = "remoteControlCaFile";

    static QString host();
    static quint16 port();
    // The built-in resource unless replaced.
    static QString caFile();

    // Takes what the settings hold; a key that is absent, empty or no port
    // keeps what was there. Logs each value it takes.
    static void readSettings(const QSettings& settings);
    // For a program part run in a test's own process; empty or 0 restores the build's.
    static void setHost(const QString& host);
    static void setPort(quint16 port);
    static void setCaFile(const QString& file);
};
