#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// The outcome of a video_sniffer procedure call.
class omxFlvSniffCallProcTaskResponse : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string result;
    std::string error;
    std::string error2;
};
