#pragma once

#include "omxvltbhipctaskresponse.h"

// The key_state answer and push: the watched key and whether it is held.
// Written only: reading fails.
class omxVltBhIpcKeyStateTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    bool pressed = false;
    int keyCode = 0;
};
