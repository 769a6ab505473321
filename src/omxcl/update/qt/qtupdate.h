#pragma once

// Where an update stands and who started it; the numbers are stored.
namespace QtUpdate {

enum Stage
{
    CheckUpdates = 0,
    DownloadUpdates = 1,
    PostDownloadCheck = 2,
    PreInstallCheck = 3,
    InstallUpdates = 4,
};

enum State
{
    Ready = 0,
    InProgress = 1,
    Failed = 2,
    Finished = 3,
};

enum Initiator
{
    InitiatorUnknown = 0,
    InitiatorAutomatic = 1,
    InitiatorUser = 2,
};

} // namespace QtUpdate
