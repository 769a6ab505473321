#pragma once

#include "omxflvsniffcallproctask.h"

// The video_sniffer payload: its members are those of the sniffed request.
class omxVltBhIpcTaskVideoSniffer : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override { return task.serialize(io, flags); }

    omxFlvSniffCallProcTask task;
};
