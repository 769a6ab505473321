#pragma once

#include "omxvltbhipctaskresponse.h"

// The ui_strings answer: the context-menu texts under "strings".
class omxVltBhIpcUiStringsTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string dllink;
    std::string dlall;
    std::string dlselected;
    std::string dlvideo;
    std::string dlbyvlt;
};
