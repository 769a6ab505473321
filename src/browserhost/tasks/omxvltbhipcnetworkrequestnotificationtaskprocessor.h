#pragma once

#include <memory>

#include "omxvltbhipctaskprocessor.h"

class BrowserTabsRequestsTracker;
class NetworkActivityListener;
class NetworkRequestsCollector;

// Pairs each reported response with the tab that started its request and
// hands the completed request to the collector; acknowledges every report.
class omxVltBhIpcNetworkRequestNotificationTaskProcessor : public omxVltBhIpcTaskProcessor
{
    Q_OBJECT
public:
    omxVltBhIpcNetworkRequestNotificationTaskProcessor(std::shared_ptr<NetworkActivityListener> activityListener,
                                                       std::shared_ptr<NetworkRequestsCollector> collector,
                                                       std::shared_ptr<BrowserTabsRequestsTracker> tracker,
                                                       QObject* parent = nullptr);

    void process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply) override;

private:
    std::shared_ptr<NetworkActivityListener> m_activityListener;
    std::shared_ptr<NetworkRequestsCollector> m_collector;
    std::shared_ptr<BrowserTabsRequestsTracker> m_tracker;
};
