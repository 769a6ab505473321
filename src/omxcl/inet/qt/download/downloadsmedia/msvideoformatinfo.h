#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

// One downloadable format of a media in the earlier parse-result form.
class MsVideoFormatInfo : public omxSerializable
{
public:
    std::string fileExt;
    std::string videoUrl;
    std::string audioUrl;
    int64_t videoContentSize = 0;
    int64_t audioContentSize = 0;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    std::string videoTag;
    std::string audioTag;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
