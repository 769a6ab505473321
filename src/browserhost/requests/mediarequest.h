#pragma once

#include <ctime>
#include <string>

// Media file, Flash object or playlist; NotMedia is never stored.
enum MediaCategory
{
    NotMedia = 0,
    MediaFile = 1,
    Flash = 2,
    Playlist = 3
};

// One network request of a tab that fetched media.
struct MediaRequest
{
    std::string url;
    std::string requestHeaders;
    std::string responseHeaders;
    std::string tabUrl;
    time_t time = 0;
    // The tab's page was loaded again after this request.
    bool stale = false;
};
