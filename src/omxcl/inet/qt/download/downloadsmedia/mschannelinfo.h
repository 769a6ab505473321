#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// The channel or playlist a batch page of the earlier parse-result form lists.
class MsChannelInfo : public omxSerializable
{
public:
    std::string name;
    std::string icon_url;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
