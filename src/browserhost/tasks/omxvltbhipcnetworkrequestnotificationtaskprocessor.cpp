/*
 * Sorts network reports by their type. A new request is noted with its tab in the tracker, a
 * response is joined with that tab and passed to the collector, and an activity report goes to the
 * listener. The new report has to come before the response for the tab to be found.
 */
#include "omxvltbhipcnetworkrequestnotificationtaskprocessor.h"

#include "http/leadingint.h"
#include "requests/browsertabsrequeststracker.h"
#include "requests/networkactivitylistener.h"
#include "requests/networkrequestscollector.h"

omxVltBhIpcNetworkRequestNotificationTaskProcessor::omxVltBhIpcNetworkRequestNotificationTaskProcessor(
    std::shared_ptr<NetworkActivityListener> activityListener, std::shared_ptr<NetworkRequestsCollector> collector,
    std::shared_ptr<BrowserTabsRequestsTracker> tracker, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent),
      m_activityListener(std::move(activityListener)),
      m_collector(std::move(collector)),
      m_tracker(std::move(tracker))
{
}

void omxVltBhIpcNetworkRequestNotificationTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task,
                                                                 TaskReplyCallback reply)
{
    const auto& notification = task->network_request_notification;
    if (notification.type == "new") {
        if (m_tracker)
            m_tracker->addRequest(notification.url, notification.srcTabUrl);
    } else if (notification.type == "response") {
        // The headers of both directions come from the response report itself; only the tab has to
        // be looked up.
        NetworkRequestRecord record;
        record.url = notification.url;
        record.requestHeaders = notification.requestHeaders;
        record.responseHeaders = notification.responseHeaders;
        if (m_tracker)
            record.tabUrl = m_tracker->takeTabUrl(notification.url).first;
        // The record is moved away, so it must be complete by this point.
        if (m_collector)
            m_collector->addRequest(leadingInt(notification.requestId), std::move(record));
    } else if (notification.type == "activity") {
        if (m_activityListener)
            m_activityListener->onNetworkActivity(notification.url);
    }
    // Reports of an unknown type, or whose helper object is null, are acknowledged in the same
    // way.
    reply(task, makeErrorResponse(*task, std::string()));
}
