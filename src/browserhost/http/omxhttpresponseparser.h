#pragma once

#include "omxhttpparser.h"

// A response head: its status line and header fields.
class omxHttpResponseParser : public omxHttpParser
{
public:
    void parse(const std::string& text);

    std::string version;
    // The rest of the status line, the code included.
    std::string statusText;
    int statusCode = 0;
};
