#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

// One preview image of a media in the earlier parse-result form.
class MsVideoPreviewInfo : public omxSerializable
{
public:
    int32_t height = 0;
    int32_t width = 0;
    std::string url;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
