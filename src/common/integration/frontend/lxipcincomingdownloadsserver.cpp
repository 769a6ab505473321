#include "lxipcincomingdownloadsserver.h"

#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "qtapplogstream.h"

LxIpcIncomingDownloadsServer::LxIpcIncomingDownloadsServer(
    QSharedPointer<AbstractIncomingDownloadsProcessor> processor, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_processor(std::move(processor))
{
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
    AbstractNewDownloadsRequestJob job = m_processor->createJob();
    // Taken out whole, so that the request's links are freed as they are read.
    QVariantHash request = message.take("request").toHash();
    job.request = newDownloadsRequestFromVariantHash(std::move(request));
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
    const auto it = m_idMap.find(id);
    if (it == m_idMap.end())
        return;
    const qint64 clientId = it.value();
    m_idMap.erase(it);
    emit sendLx({{"name", name()},
                 {"reason", "finished"},
                 {"id", clientId},
                 {"added", added},
                 {"aborted", aborted},
                 {"abortReason", int(abortReason)},
                 {"error", error},
                 {"isSilent", isSilent}});
}
