#pragma once

#include <string>

// Told when the browser opens or ends one of its own downloads.
class DownloadStateObserver
{
public:
    virtual ~DownloadStateObserver() = default;
    virtual void downloadCreated(const std::string& url) = 0;
    virtual void downloadEnded(const std::string& url) = 0;
};
