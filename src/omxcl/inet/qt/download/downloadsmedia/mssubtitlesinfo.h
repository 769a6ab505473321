#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// One subtitle track of a media in the earlier parse-result form.
class MsSubtitlesInfo : public omxSerializable
{
public:
    std::string languageCode;
    std::string languageName;
    std::string url;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
