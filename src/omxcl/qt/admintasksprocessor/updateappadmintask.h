#pragma once

#include "qt/admintasksprocessor/createprocessadmintask.h"

// What the service does once an update installed.
class UpdateAppAdminTask : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    bool createProcessAfterUpdate = false;
    CreateProcessAdminTask createProcess;
    bool restartServerAfterUpdate = false;
};
