#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// One video a batch page lists; every member is text as the parser wrote it.
class MsVideoInfo : public omxSerializable
{
public:
    std::string title;
    std::string video_url;
    std::string video_id;
    std::string img_url;
    std::string duration;
    std::string views;
    std::string upload_time;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
