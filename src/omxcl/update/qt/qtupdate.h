#pragma once

#include <QObject>

// Where an update stands and who started it; the numbers are stored.
namespace QtUpdate {
Q_NAMESPACE

enum Stage
{
    CheckUpdates = 0,
    DownloadUpdates = 1,
    PostDownloadCheck = 2,
    PreInstallCheck = 3,
    InstallUpdates = 4,
};
Q_ENUM_NS(Stage)

enum State
{
    Ready = 0,
    InProgress = 1,
    Failed = 2,
    Finished = 3,
};
Q_ENUM_NS(State)

enum Initiator
{
    InitiatorUnknown = 0,
    InitiatorUser = 2,
    InitiatorAutomatic = 1,
};
Q_ENUM_NS(Initiator)

} // namespace QtUpdate
