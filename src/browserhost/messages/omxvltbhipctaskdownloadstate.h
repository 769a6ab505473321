/*
 * Pairs a URL with a state that is kept as plain text and not checked here.
 */
#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// The browser_download_state_report payload.
class omxVltBhIpcTaskDownloadState : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string url;
    std::string state;
};
