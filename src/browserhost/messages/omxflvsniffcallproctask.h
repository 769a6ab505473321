/*
 * Holds the request as plain strings, all empty until they are read or set.
 */
#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// A media request the extension's video sniffer reports.
class omxFlvSniffCallProcTask : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // The keys in serialize are spelled like these members; a renamed member must keep its old key
    // for the message to stay readable.
    std::string webPageUrl;
    std::string frameUrl;
    std::string swfUrl;
    std::string flashVars;
    std::string otherSwfUrls;
    std::string otherFlashVars;
    std::string url;
    std::string srcTabUrl;
    std::string requestHeaders;
    std::string responseHeaders;
    std::string requestId;
    std::string name;
};
