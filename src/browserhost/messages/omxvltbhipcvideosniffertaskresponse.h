#pragma once

#include "omxflvsniffcallproctaskresponse.h"
#include "omxvltbhipctaskresponse.h"

// Every video_sniffer answer: the common members and the call's outcome.
// Written only: reading fails.
class omxVltBhIpcVideoSnifferTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    omxFlvSniffCallProcTaskResponse videoSniffer;
};
