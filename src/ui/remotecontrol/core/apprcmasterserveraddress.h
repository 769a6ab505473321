#pragma once

#include <QString>
#include <QtGlobal>

// Where the remote-control master server is and which authority it and every
// peer are certified by: a build setting each, which the environment
// overrides (VLT_RC_MASTER_HOST, VLT_RC_MASTER_PORT, VLT_RC_CA_FILE).
class AppRcMasterServerAddress
{
public:
    static constexpr quint16 DefaultPort = 42567;
    static constexpr const char* PeerName = "Veltrane Remote Control Master Server";
    static constexpr const char* BuiltInCaFile = ":/remote_control/ca.cer";

    static QString host();
    static quint16 port();
    // The built-in resource unless overridden.
    static QString caFile();
};
