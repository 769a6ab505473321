#pragma once

#include <ctime>
#include <string>

// One completed request of a browser tab.
struct NetworkRequestRecord
{
    std::string url;
    std::string requestHeaders;
    std::string responseHeaders;
    std::string tabUrl;
    // When the collector stored it; 0 for an empty record.
    time_t time = 0;
};
