#pragma once

#include <cstdint>
#include <string>

#include "qt/admintasksprocessor/admintasktype.h"
#include "qt/admintasksprocessor/createprocessadmintask.h"
#include "qt/admintasksprocessor/updateappadmintask.h"

// One request to the admin service. Every member is written, also those its
// type does not use.
class AdminTask : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // false unless the text is one whole JSON value holding a task.
    bool fromJson(const std::string& text);

    AdminTaskType type = AdminTaskCreateProcess;
    uint32_t id = 0;
    uint32_t clientPid = 0;
    // For "update_app", the installer.
    CreateProcessAdminTask createProcess;
    UpdateAppAdminTask updateApp;
};
