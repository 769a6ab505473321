#pragma once

#include <string>

#include "mschannelinfo.h"
#include "msvideoinfo.h"
#include "update/qt/omxserializablesmplobjvector.h"

// One page of a channel or playlist in the earlier parse-result form.
class MsBatchVideoInfo : public omxSerializable
{
public:
    MsChannelInfo channel_info;
    omxSerializableSmplObjVector<MsVideoInfo> videos;
    // Empty on the last page.
    std::string url_more;

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;
};
