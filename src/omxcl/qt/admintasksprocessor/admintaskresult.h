#pragma once

#include <cstdint>
#include <string>

#include "qt/admintasksprocessor/admintasktype.h"
#include "qt/admintasksprocessor/createprocessadmintaskresult.h"

// The admin service's answer to one task.
class AdminTaskResult : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // false unless the text is one whole JSON value holding a result.
    bool fromJson(const std::string& text);

    AdminTaskType type = AdminTaskCreateProcess;
    uint32_t id = 0;
    // Empty on success.
    std::string error;
    CreateProcessAdminTaskResult createProcess;
};
