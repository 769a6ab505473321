/*
 * Carries download jobs from the local processor to the server and brings the outcomes back. A job
 * arriving while disconnected waits in m_pending until a connection flushes it or the timer fails
 * it; a sent job's id stays in m_sentIds until "finished" arrives or the connection breaks. Either
 * way the processor hears the end through onJobFinished.
 */
#include "lxipcincomingdownloadsclient.h"

#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "qtapplogstream.h"

LxIpcIncomingDownloadsClient::LxIpcIncomingDownloadsClient(QSharedPointer<RemoteIncomingDownloadsProcessor> processor,
                                                           QObject* parent)
    : QtAbstractLxIpcPart(parent), m_processor(std::move(processor)), m_waitingTimer(new LxIpcWaitingTimer(this))
{
    connect(m_processor.data(), &RemoteIncomingDownloadsProcessor::sendJobToServer, this,
            &LxIpcIncomingDownloadsClient::sendJobToServer);
    connect(m_waitingTimer, &LxIpcWaitingTimer::timedOut, this, &LxIpcIncomingDownloadsClient::onWaitingConnectedTimedOut);
}

void LxIpcIncomingDownloadsClient::sendJobToServer(AbstractNewDownloadsRequestJob job)
{
    if (!m_connected) {
        // Each queued job restarts the timer, so the wait counts from the latest one.
        m_pending.append(job);
        setRequiringServer(true);
        m_waitingTimer->restart();
        return;
    }
    // Noted before sending, so that a break of the connection from here on fails the job.
    m_sentIds.insert(job.id);
    // With the limit at 64, a job of 63 links goes in key/value form and one of 64 as compact
    // records.
    const bool compact = job.request.downloads.size() >= CompactFromDownloads;
    OMX_LOG_DEFAULT << "[LxIpcIncomingDownloadsClient]: sending job " << job.id << " with "
                    << job.request.downloads.size() << " downloads" << (compact ? " as compact records" : "");
    const QVariantHash request = compact ? toCompactVariantHash(job.request) : toVariantHash(job.request);
    emit sendLx({{"name", name()}, {"reason", "add"}, {"id", job.id}, {"request", request}});
}

void LxIpcIncomingDownloadsClient::onConnectChanged(bool connected)
{
    if (connected == m_connected)
        return;
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Must be set before the flush below, or sendJobToServer would queue the jobs again.
    m_connected = connected;
    if (connected) {
        m_waitingTimer->stop();
        const QList<AbstractNewDownloadsRequestJob> pending = std::exchange(m_pending, {});
        for (const AbstractNewDownloadsRequestJob& job : pending)
            sendJobToServer(job);
        setRequiringServer(false);
        return;
    }
    QList<qint64> sent = std::exchange(m_sentIds, {}).values();
    // A QSet has no order; sorting reports ids 7, 3, 5 as 3, 5, 7.
    std::sort(sent.begin(), sent.end());
    for (qint64 id : std::as_const(sent))
        reportConnectionFailure(id);
}

void LxIpcIncomingDownloadsClient::onWaitingConnectedTimedOut()
{
    if (m_pending.isEmpty())
        return;
    const QList<AbstractNewDownloadsRequestJob> pending = std::exchange(m_pending, {});
    for (const AbstractNewDownloadsRequestJob& job : pending)
        reportConnectionFailure(job.id);
    setRequiringServer(false);
}

void LxIpcIncomingDownloadsClient::processLx(QVariantHash message)
{
    const QString reason = message.value("reason").toString();
    const qint64 id = message.value("id").toLongLong();
    // The id stays in m_sentIds here and for "retryPending": the job is still open, and a lost
    // connection must fail it.
    if (reason == QLatin1String("handedOn")) {
        m_processor->onJobHandedOn(id);
        return;
    }
    if (reason == QLatin1String("retryPending")) {
        const qint64 at = message.value("retryTime").toLongLong();
        // A negative time means none is known and becomes an invalid QDateTime.
        m_processor->onJobRetryPending(id, message.value("error").toString(),
                                       at >= 0 ? QDateTime::fromMSecsSinceEpoch(at) : QDateTime());
        return;
    }
    if (reason != QLatin1String("finished"))
        return;
    // Removed first, so that a later disconnect does not report the job a second time.
    m_sentIds.remove(id);
    m_processor->onJobFinished(id, message.value("added").toBool(), message.value("aborted").toBool(),
                               AbstractDownloadAbortReason(message.value("abortReason").toInt()),
                               message.value("error").toString(), message.value("isSilent").toBool());
}

void LxIpcIncomingDownloadsClient::reportConnectionFailure(qint64 id)
{
    OMX_LOG_DEFAULT << "[LxIpcIncomingDownloadsClient]: job " << id << " failed: no connection";
    m_processor->onJobFinished(id, false, false, AbstractDownloadAbortReason(0), tr("Connection failure"), false);
}
