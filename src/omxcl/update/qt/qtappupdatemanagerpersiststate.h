#pragma once

#include <QString>

// Where the update manager of one module stands.
struct QtAppUpdateManagerPersistState
{
    QString currentVersion;
    int stage = 0;     // QtUpdate::Stage
    int state = 0;     // QtUpdate::State
    QString info;      // the update's information as JSON text
    QString file;      // the downloaded update file
    int initiator = 0; // QtUpdate::Initiator
    int initiatorId = 0;

    friend bool operator==(const QtAppUpdateManagerPersistState& a, const QtAppUpdateManagerPersistState& b)
    {
        return a.currentVersion == b.currentVersion && a.stage == b.stage && a.state == b.state && a.info == b.info
               && a.file == b.file && a.initiator == b.initiator && a.initiatorId == b.initiatorId;
    }
};
