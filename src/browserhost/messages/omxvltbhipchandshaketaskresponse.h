#pragma once

#include "omxvltbhipctaskresponse.h"

// The handshake's answer: the program's version and two capability flags.
// Written only: reading fails.
class omxVltBhIpcHandshakeTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string version;
    bool bt = true;
    bool yt = false;
};
