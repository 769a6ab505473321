#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>

#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "inet/qt/download/abstractnewdownloadsrequest.h"

// Download requests that arrive before the user interface can take them:
// kept in arrival order and handed to the incoming-downloads processor once
// it is ready, one job per request.
class AppPendingDownloadsRequests
{
public:
    // One request with one selected download of the URL, made by the user.
    static AbstractNewDownloadsRequest requestForUrl(const QUrl& url);

    void append(const AbstractNewDownloadsRequest& request);
    void appendUrls(const QList<QUrl>& urls);
    // From now on requests go to the processor at once; the queue goes first.
    void setReady(AbstractIncomingDownloadsProcessor* processor);
    // Requests arriving now wait again (and die with the run).
    void setNotReady();
    bool isReady() const { return m_ready; }
    int pendingCount() const { return int(m_requests.size()); }

private:
    void handOver();

    QList<AbstractNewDownloadsRequest> m_requests;
    QPointer<AbstractIncomingDownloadsProcessor> m_processor;
    bool m_ready = false;
};
