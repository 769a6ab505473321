#pragma once

#include <QObject>

// The remote-control vocabulary shared by the master-server parts, the
// managers and QML ("org.veltrane.vlt.remotecontrol").
namespace RemoteControl {
Q_NAMESPACE

enum ServerStatus
{
    ServerTurnedOff = 0,
    ServerStarting = 1,
    ServerStillStarting = 2,
    ServerFailedToStart = 3,
    ServerRunning = 4
};
Q_ENUM_NS(ServerStatus)

enum ReachabilityStatus
{
    Unreachable = 0,
    Reachable = 1,
    ReachabilityUnknown = 2
};
Q_ENUM_NS(ReachabilityStatus)

} // namespace RemoteControl
