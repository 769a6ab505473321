#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mediarequest.h"
#include "omxthreadsafe4.h"
#include "qt/misc/omxconsumesvaevents.h"

class NetworkRequestsCollector;
struct NetworkRequestRecord;

// Keeps, per tab, the collected requests whose responses are media.
class MediaRequestsCollector : public omxThreadSafe4, public omxConsumesVaEvents
{
public:
    explicit MediaRequestsCollector(std::shared_ptr<NetworkRequestsCollector> networkRequests);
    ~MediaRequestsCollector() override;
    MediaRequestsCollector(const MediaRequestsCollector&) = delete;
    MediaRequestsCollector& operator=(const MediaRequestsCollector&) = delete;

    void onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event) override;
    void onNetworkRequest(int requestId);
    // Every stored request of the tab url becomes stale.
    void markStale(const std::string& url);
    // The earliest playlist of the tab; else its media files, else its Flash
    // objects. Requests seen since its page last loaded first, else the older.
    std::vector<MediaRequest> findMediaRequests(const std::string& tabUrl);

    // Lower-cased, looked up as it is (parameters already cut).
    static MediaCategory mediaCategoryOfContentType(const std::string& contentType);

private:
    // For a record of the given status; NotMedia stops nothing but marks.
    static MediaCategory categoryOfResponse(const NetworkRequestRecord& record, bool& classified);
    static MediaCategory categoryOfUrl(const std::string& url);
    void store(MediaCategory category, const NetworkRequestRecord& record);
    std::vector<MediaRequest> candidates(MediaCategory category, const std::string& tabUrl);

    std::shared_ptr<NetworkRequestsCollector> m_networkRequests;
    std::unordered_map<int, std::multimap<std::string, MediaRequest>> m_store;
};
