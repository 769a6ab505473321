#pragma once

#include "omxvltbhipctaskresponse.h"

// A vlt_json_task message to the extension: the relayed JSON text under "json".
class omxVltBhIpcJsonTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string json;
};
