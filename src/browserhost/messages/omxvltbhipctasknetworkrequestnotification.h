#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// The network_request_notification payload: one request of a browser tab.
class omxVltBhIpcTaskNetworkRequestNotification : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string url;
    std::string srcTabUrl;
    std::string requestId;
    std::string requestHeaders;
    std::string responseHeaders;
    std::string data;
    std::string type;
};
