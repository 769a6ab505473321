/*
 * Sends a download's last error as a JSON document by HTTP POST, using another download object as
 * the transport. reportError finds the download's record and error, builds the JSON, lets
 * listeners of aboutToSendReport see it, and starts the transport; onReportRunning waits for it to
 * stop and emits reportFinished. Failures before the start are answered with the same signal from
 * inside reportError, so listeners must be connected before the call. The work is done in the
 * object's own thread.
 */
#include "downloadserrorsreportsashttppostjsonmanager.h"

#include "app/qt/qtappsystemdefaultuseragentmanager.h"
#include "downloadslasterrorskeeper.h"
#include "inet/qt/download/abstractcreatingdownloads.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qtapplogstream.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

// Passwords in a download's address must not reach the maker's service.
QString reportedUrlText(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

QString reportedOriginUrlText(const AbstractDownloadSourceInfo& source)
{
    // The page the download was found on is preferred, and the referer is used only when there is
    // no valid page address; with neither, the report carries an empty text.
    if (source.webPageUrl.isValid())
        return reportedUrlText(source.webPageUrl);
    if (!source.referer.isEmpty())
        return reportedUrlText(QUrl(source.referer));
    return QString();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// Neither the constructor nor reportError calls this, so the endpoint has to be checked before the
// manager is built.
bool DownloadsErrorsReportsAsHttpPostJsonManager::isEndpointAcceptable(const QUrl& endpoint)
{
    const char* why = nullptr;
    if (!endpoint.isValid() || endpoint.isRelative() || endpoint.host().isEmpty())
        why = "not a valid absolute URL";
    else if (!endpoint.userInfo().isEmpty())
        why = "it carries user information";
    else if (endpoint.scheme() == QLatin1String("https"))
        return true;
    else if (endpoint.scheme() != QLatin1String("http"))
        why = "its scheme is neither https nor http";
    else if (!isLoopbackHost(endpoint.host()))
        why = "plain http is accepted only to this machine";
    else
        return true;
    // The endpoint may be refused precisely for its user information, so that part is stripped
    // before the address is logged.
    OMX_LOG_DEFAULT << "[DownloadsErrorsReportsAsHttpPostJsonManager]: no error reports: the endpoint "
                    << reportedUrlText(endpoint) << " is refused: " << why;
    return false;
}

DownloadsErrorsReportsAsHttpPostJsonManager::DownloadsErrorsReportsAsHttpPostJsonManager(
    QUrl endpoint, QSharedPointer<AbstractDownloadsPack> pack, QSharedPointer<AbstractDownloadsInfosKeeper> infos,
    QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
    QSharedPointer<AbstractCreatingDownloads> creatingDownloads,
    QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgent, QSharedPointer<DownloadsLastErrorsKeeper> lastErrors,
    QObject* parent)
    : AbstractDownloadsErrorsReportsManager(parent), m_endpoint(std::move(endpoint)), m_pack(std::move(pack)),
      m_infos(std::move(infos)), m_modulesTools(std::move(modulesTools)),
      m_creatingDownloads(std::move(creatingDownloads)), m_userAgent(std::move(userAgent)),
      m_lastErrors(std::move(lastErrors))
{
}

DownloadsErrorsReportsAsHttpPostJsonManager::~DownloadsErrorsReportsAsHttpPostJsonManager() = default;

void DownloadsErrorsReportsAsHttpPostJsonManager::reportError(qint64 downloadId, bool byUser)
{
    // A call from another thread is queued to this object's thread and returns at once. The
    // arguments are captured by value, and Qt drops the queued call if this object is destroyed
    // first.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, downloadId, byUser] { reportError(downloadId, byUser); }, Qt::QueuedConnection);
        return;
    }

    QSharedPointer<AbstractDownload> download;
    bool beingCreated = false;
    if (m_creatingDownloads) {
        // A download still being created is looked for first, then a live one. Whether it was
        // found here is remembered, because only then is creationError asked below.
        download = m_creatingDownloads->creatingDownload(downloadId, 0);
        beingCreated = !download.isNull();
    }
    if (!download && m_pack)
        download = m_pack->download(downloadId);
    // With neither a live object nor a stored record there is nothing to report. Past this point a
    // null download implies that m_infos has the record. Unlike the other services, m_infos is
    // used without a null check and must be given.
    if (!download && !m_infos->contains(downloadId)) {
        emit reportFinished(downloadId, genericError(7, OMX_SOURCE));
        return;
    }

    // The transport is created under the reported download's id, which lets onReportRunning answer
    // for that download through r->id(). It is released from its unique_ptr, so each path from
    // here has to dispose of it: the early return below deletes it, and onReportRunning does so
    // after a stop.
    AbstractDownload* r = m_modulesTools ? m_modulesTools->createDownload(downloadId, QStringLiteral("downloadsweb"), this).release()
                                         : nullptr;
    if (!r) {
        emit reportFinished(downloadId, genericError(2, OMX_SOURCE));
        return;
    }

    AbstractDownloadPersistentInfo record;
    AbstractError error;
    if (download) {
        // A live download's own record and error are preferred to the stored ones.
        record = download->info();
        error = download->lastError();
    } else {
        record = m_infos->info(downloadId);
    }
    // Code 0 means no error. The sources are tried in turn until one has an error: the download
    // itself, its creation, and last the kept errors, which also serve downloads that are not
    // live.
    if (error.code == 0 && beingCreated)
        error = m_creatingDownloads->creationError(downloadId, 0);
    if (error.code == 0 && m_lastErrors)
        error = m_lastErrors->lastError(downloadId);
    if (error.code == 0) {
        delete r;
        emit reportFinished(downloadId, genericError(2, OMX_SOURCE));
        return;
    }

    QJsonObject json;
    json.insert(QStringLiteral("moduleUid"), record.moduleUid);
    // The addresses and the guid are added only when the user asked for the report; an automatic
    // one leaves these fields out.
    if (byUser) {
        json.insert(QStringLiteral("url"), reportedUrlText(record.source.url));
        json.insert(QStringLiteral("originUrl"), reportedOriginUrlText(record.source));
        if (!record.rarelySet->guid.guid.isEmpty()) {
            json.insert(QStringLiteral("guid"), QJsonObject{{QStringLiteral("guid"), record.rarelySet->guid.guid},
                                                            {QStringLiteral("type"), record.rarelySet->guid.guidType},
                                                            {QStringLiteral("haType"), record.rarelySet->guid.type}});
        }
    }
    json.insert(QStringLiteral("error"),
                QJsonObject{{QStringLiteral("code"), error.code},
                            {QStringLiteral("category"), QString::fromStdString(error.category)},
                            {QStringLiteral("source"), QString::fromStdString(error.source)},
                            {QStringLiteral("description"), QString::fromStdString(error.description)}});
    json.insert(QStringLiteral("systemDefaultUserAgent"), m_userAgent ? m_userAgent->userAgent() : QString());
    // Only a live object can supply report data; a download known by its record alone is reported
    // without "errorType" and "data".
    if (download) {
        const AbstractDownloadErrorReportData data = download->errorReportData();
        json.insert(QStringLiteral("errorType"), data.errorType);
        if (!data.data.isEmpty()) {
            // A QJsonDocument holds either an object or an array, and inserting the wrong one
            // would give an empty value.
            if (data.data.isObject())
                json.insert(QStringLiteral("data"), data.data.object());
            else
                json.insert(QStringLiteral("data"), data.data.array());
        }
    }
    // Listeners get a pointer to the local object and may still change it, as the body is
    // serialized only afterwards. They must be connected directly: a queued slot would run after
    // the object is gone.
    emit aboutToSendReport(downloadId, &json);

    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = QStringList{QStringLiteral("DownloadsErrorsReportsAsHttpPostJsonManager")};
    info.source.url = m_endpoint;
    info.source.rarelySet.edit().postData = QJsonDocument(json).toJson(QJsonDocument::Indented);
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    OMX_ASSERT(r->setInfo(info));
    // Connected before the command is given, so that a transport that stops at once is not missed.
    connect(r, &AbstractDownload::running, this, &DownloadsErrorsReportsAsHttpPostJsonManager::onReportRunning);
    r->doCommand(AdcQueryInfo2);
}

void DownloadsErrorsReportsAsHttpPostJsonManager::onReportRunning(bool isRunning)
{
    // The start of the transport is announced by the same signal and is ignored; only the stop
    // ends the report.
    if (isRunning)
        return;
    auto* r = qobject_cast<AbstractDownload*>(sender());
    if (!r)
        return;
    // A report ends once: a second stop of the same download is not a second answer.
    disconnect(r, &AbstractDownload::running, this, &DownloadsErrorsReportsAsHttpPostJsonManager::onReportRunning);
    // The error passed on is the transport's own, telling how the sending went, not the error that
    // was reported.
    emit reportFinished(r->id(), r->info().lastError);
    // This slot runs inside a signal of r, so r must outlive it; deletion waits for the event
    // loop.
    r->deleteLater();
}
