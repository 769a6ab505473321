/*
 * Relays jobs and outcomes between callers and the connection's part by turning slot calls into
 * signals. It keeps no list of jobs, so an outcome is passed on whatever its id, and twice if it
 * comes twice.
 */
#include "remoteincomingdownloadsprocessor.h"

// Without a counter from outside the processor makes its own, starting at 1; ids are then unique
// within this processor but not against a manager with another counter.
RemoteIncomingDownloadsProcessor::RemoteIncomingDownloadsProcessor(QSharedPointer<IdCounter> idCounter,
                                                                   QObject* parent)
    : AbstractIncomingDownloadsProcessor(parent),
      m_idCounter(idCounter ? std::move(idCounter) : QSharedPointer<IdCounter>::create(1))
{
}

AbstractNewDownloadsRequestJob RemoteIncomingDownloadsProcessor::createJob()
{
    return makeNewDownloadsRequestJob(*m_idCounter);
}

void RemoteIncomingDownloadsProcessor::process(AbstractNewDownloadsRequestJob job)
{
    emit sendJobToServer(job);
}

void RemoteIncomingDownloadsProcessor::onJobFinished(qint64 id, bool added, bool aborted,
                                                     AbstractDownloadAbortReason abortReason, QString error,
                                                     bool isSilent)
{
    emit finished(id, added, aborted, abortReason, error, isSilent);
}

void RemoteIncomingDownloadsProcessor::onJobHandedOn(qint64 id)
{
    emit handedOn(id);
}

void RemoteIncomingDownloadsProcessor::onJobRetryPending(qint64 id, QString error, QDateTime retryTime)
{
    emit retryPending(id, error, retryTime);
}
