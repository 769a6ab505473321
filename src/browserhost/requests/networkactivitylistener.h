#pragma once

#include <string>

// Told the URL of every "activity" notification of the browser's tabs.
class NetworkActivityListener
{
public:
    virtual ~NetworkActivityListener() = default;
    virtual void onNetworkActivity(const std::string& url) = 0;
};
