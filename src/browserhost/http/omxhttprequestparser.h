#pragma once

#include "omxhttpparser.h"

// A request head: its request line and header fields.
class omxHttpRequestParser : public omxHttpParser
{
public:
    enum Method
    {
        Get = 0,
        Post = 1,
        Other = 2
    };

    void parse(const std::string& text);

    int method = Other;
    std::string url;
    std::string version;
};
