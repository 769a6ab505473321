/*
 * Holds waiting requests in a first-in, first-out list. addRequest() appends a job and announces
 * it, and the receiver then drains the list with nextRequest().
 */
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"

AbstractNewDownloadsRequestsKeeper::AbstractNewDownloadsRequestsKeeper(QObject* parent) : QObject(parent)
{
}

AbstractNewDownloadsRequestsKeeper::~AbstractNewDownloadsRequestsKeeper() = default;

AbstractNewDownloadsRequestJob AbstractNewDownloadsRequestsKeeper::nextRequest()
{
    if (m_jobs.isEmpty())
        return {};
    return m_jobs.takeFirst();
}

bool AbstractNewDownloadsRequestsKeeper::hasRequests() const
{
    return !m_jobs.isEmpty();
}

void AbstractNewDownloadsRequestsKeeper::addRequest(AbstractNewDownloadsRequestJob job)
{
    m_jobs.append(std::move(job));
    // Emitted after the append, so a directly connected slot can already take the job.
    emit newRequest();
}
