#pragma once

#include <cstdint>

#include "update/qt/omxserializable.h"

// How the started program ended, when the task waited for it.
class CreateProcessAdminTaskResult : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    int32_t exitCode = 0;
};
