/*
 * Hands the user interface requests from two sources: jobs waiting in the keeper and jobs built
 * here from a URL. The keeper's newRequest signal is passed on as this object's own, and the
 * receiver then takes the job with nextRequest. The keeper may be null: nothing is announced or
 * waiting then, but createRequest still works.
 */
#include "abstractuinewdownloadsrequests.h"

#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"

AbstractUiNewDownloadsRequests::AbstractUiNewDownloadsRequests(
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> keeper, QSharedPointer<IdCounter> idCounter, QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper)), m_idCounter(std::move(idCounter))
{
    if (m_keeper)
        connect(m_keeper.data(), &AbstractNewDownloadsRequestsKeeper::newRequest, this,
                &AbstractUiNewDownloadsRequests::newRequest);
}

AbstractUiNewDownloadsRequests::~AbstractUiNewDownloadsRequests() = default;

bool AbstractUiNewDownloadsRequests::hasRequests() const
{
    return m_keeper && m_keeper->hasRequests();
}

AbstractUiNewDownloadsRequest* AbstractUiNewDownloadsRequests::nextRequest()
{
    return new AbstractUiNewDownloadsRequest(m_keeper ? m_keeper->nextRequest() : AbstractNewDownloadsRequestJob());
}

AbstractUiNewDownloadsRequest* AbstractUiNewDownloadsRequests::createRequest(QUrl url, QString forceModuleUid)
{
    AbstractNewDownloadsRequestJob job;
    // Needs a counter even when there is no keeper. fetch_add returns the old value, so a counter
    // at 5 gives this job id 5 and leaves 6 for the next.
    job.id = m_idCounter->fetch_add(1);
    auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    record->moduleUid = forceModuleUid;
    record->source.url = url;
    record->createdBy = 1;
    job.request.downloads.append(record);
    job.request.selectedDownloads = QBitArray(1, true);
    return new AbstractUiNewDownloadsRequest(job);
}
