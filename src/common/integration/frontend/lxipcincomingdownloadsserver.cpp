/*
 * Runs a connected client's download jobs through the local processor and sends the results back.
 * processLx decodes an "add" request, gets a job with a local id, and records in m_idMap which
 * client id it stands for. The processor's signals come back with local ids and are translated
 * through that map; "finished" ends the entry, while "handedOn" and "retryPending" leave it in
 * place.
 */
#include "lxipcincomingdownloadsserver.h"

#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "qtapplogstream.h"

LxIpcIncomingDownloadsServer::LxIpcIncomingDownloadsServer(
    QSharedPointer<AbstractIncomingDownloadsProcessor> processor, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_processor(std::move(processor))
{
    // Without a processor the part stays silent: processLx drops its messages as well.
    if (!m_processor)
        return;
    connect(m_processor.data(), &AbstractIncomingDownloadsProcessor::finished, this,
            &LxIpcIncomingDownloadsServer::onNewDownloadJobFinished);
    connect(m_processor.data(), &AbstractIncomingDownloadsProcessor::handedOn, this,
            &LxIpcIncomingDownloadsServer::onNewDownloadJobHandedOn);
    connect(m_processor.data(), &AbstractIncomingDownloadsProcessor::retryPending, this,
            &LxIpcIncomingDownloadsServer::onNewDownloadJobRetryPending);
}

void LxIpcIncomingDownloadsServer::onNewDownloadJobRetryPending(qint64 id, QString error, QDateTime retryTime)
{
    // Its finished follows and ends the mapping.
    const auto it = m_idMap.constFind(id);
    // An id not in the map is no open job of this connection and is ignored. An invalid retry time
    // travels as -1, which the client turns back into an invalid date.
    if (it != m_idMap.cend())
        emit sendLx({{"name", name()},
                     {"reason", "retryPending"},
                     {"id", it.value()},
                     {"error", error},
                     {"retryTime", retryTime.isValid() ? retryTime.toMSecsSinceEpoch() : qint64(-1)}});
}

void LxIpcIncomingDownloadsServer::onNewDownloadJobHandedOn(qint64 id)
{
    // The job stays mapped: a dialog's answer comes later.
    const auto it = m_idMap.constFind(id);
    if (it != m_idMap.cend())
        emit sendLx({{"name", name()}, {"reason", "handedOn"}, {"id", it.value()}});
}

void LxIpcIncomingDownloadsServer::processLx(QVariantHash message)
{
    if (!m_processor || message.value("reason").toString() != QLatin1String("add"))
        return;
    const qint64 clientId = message.value("id").toLongLong();
    // Taken out whole, so that the request's links are freed as they are read.
    QVariantHash requestMap = message.take("request").toHash();
    // Read before the map is moved into the decoder, because a refusal has to carry the flag back
    // too.
    const bool silent = requestMap.value("flags").toInt() & AbstractNewDownloadsRequest::Silent;
    AbstractNewDownloadsRequest request;
    QString why;
    if (!newDownloadsRequestFromVariantHash(std::move(requestMap), &request, &why)) {
        // None of its links is added: the sender hears why.
        OMX_LOG_DEFAULT << "[LxIpcIncomingDownloadsServer]: job " << clientId << " of the client refused: " << why;
        sendFinished(clientId, false, false, AbstractDownloadAbortReason(0),
                     tr("The request's list of downloads is damaged: %1.").arg(why), silent);
        return;
    }
    // Clients number their jobs independently, so two connections may both send id 5. Fresh local
    // ids, say 12 and 13, keep them apart, and each answer goes back as 5 on its own connection.
    AbstractNewDownloadsRequestJob job = m_processor->createJob();
    job.request = std::move(request);
    // An unset createdBy becomes 1, while a value from the client is kept. The list may hold null
    // entries, which are skipped.
    for (const auto& info : std::as_const(job.request.downloads)) {
        if (info && info->createdBy == 0)
            info->createdBy = 1;
    }
    // Before process: an outcome reported from inside it is answered too.
    m_idMap.insert(job.id, clientId);
    OMX_LOG_DEFAULT << "[LxIpcIncomingDownloadsServer]: job " << clientId << " of the client is " << job.id
                    << ", " << job.request.downloads.size() << " downloads";
    m_processor->process(job);
}

void LxIpcIncomingDownloadsServer::onNewDownloadJobFinished(qint64 id, bool added, bool aborted,
                                                            AbstractDownloadAbortReason abortReason, QString error,
                                                            bool isSilent)
{
    // Only an id still mapped is answered, so a repeated finish for the same job sends nothing
    // more.
    const auto it = m_idMap.find(id);
    if (it == m_idMap.end())
        return;
    // Copied out before erase, which invalidates the iterator.
    const qint64 clientId = it.value();
    m_idMap.erase(it);
    sendFinished(clientId, added, aborted, abortReason, error, isSilent);
}

void LxIpcIncomingDownloadsServer::sendFinished(qint64 clientId, bool added, bool aborted,
                                                AbstractDownloadAbortReason abortReason, const QString& error,
                                                bool isSilent)
{
    // The abort reason crosses as a plain int, and the client casts it back to the enum.
    emit sendLx({{"name", name()},
                 {"reason", "finished"},
                 {"id", clientId},
                 {"added", added},
                 {"aborted", aborted},
                 {"abortReason", int(abortReason)},
                 {"error", error},
                 {"isSilent", isSilent}});
}
