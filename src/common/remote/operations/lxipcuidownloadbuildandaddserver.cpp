/*
 * Runs download builds for a remote peer: processLx turns incoming messages into calls on the
 * build-and-add object, whose signals go back out through sendLx. The peer knows a build by its
 * own request id, the build-and-add by a build id drawn in create, and two maps kept in step
 * translate between them. create opens a request, report sends the downloads found and keeps their
 * info objects, and forget or abortAll closes the request. Signals about a build are passed on
 * only while its request is open; results of URL checks belong to no request.
 */
#include "lxipcuidownloadbuildandaddserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuidownloadresourceversionselector.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "qtapplogstream.h"
#include "remotefilenamerules.h"

namespace {
// Used at two levels: in a message it holds the request id, inside an entry of "infos" the
// download's own id.
const QString kId = QStringLiteral("id");
const QString kDownloadIndex = QStringLiteral("downloadIndex");

// Gives an empty hash when the download has no record yet, so callers can send the result as it
// is.
QVariantHash recordOf(const AbstractUiDownloadInfo& info)
{
    const auto manager = info.persistentInfoManager();
    const auto& ref = manager->infoRef();
    if (ref.isNull())
        return {};
    // The read lock lasts until the return, so the record is converted in full before a writer can
    // change it.
    const auto lock = ref.readLocker();
    return toVariantHash(*ref.info());
}

// A null selector gives an empty hash rather than no entry, which lets report keep one entry per
// download.
QVariantHash resourceVersionsOf(AbstractUiDownloadResourceVersionSelector* selector)
{
    if (!selector)
        return {};
    QVariantList versions;
    for (int i = 0; i < selector->versionCount(); ++i) {
        versions.append(QVariantHash{{QStringLiteral("fileType"), int(selector->fileType(i))},
                                     {QStringLiteral("format"), selector->format(i)},
                                     {QStringLiteral("quality"), selector->quality(i)},
                                     {QStringLiteral("size"), qlonglong(selector->size(i))},
                                     {QStringLiteral("lng"), selector->language(i)},
                                     {QStringLiteral("fps"), selector->fps(i)}});
    }
    return {{QStringLiteral("resourceVersions"), versions},
            {QStringLiteral("selectedResourceVersion"), selector->selectedVersion()}};
}
} // namespace

LxIpcUiDownloadBuildAndAddServer::LxIpcUiDownloadBuildAndAddServer(
    QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd, QSharedPointer<IncomingDownloadsModule> incomingDownloads,
    QObject* parent)
    : QtAbstractLxIpcPart(parent), m_buildAndAdd(std::move(buildAndAdd)),
      m_incomingDownloads(std::move(incomingDownloads))
{
    // Connected once for all builds: each slot about a build gets the build id and looks up the
    // request itself.
    auto* b = m_buildAndAdd.data();
    connect(b, &AbstractUiDownloadBuildAndAdd::acceptableUrl, this, &LxIpcUiDownloadBuildAndAddServer::onAcceptableUrl);
    connect(b, &AbstractUiDownloadBuildAndAdd::acceptableUrls, this,
            &LxIpcUiDownloadBuildAndAddServer::onAcceptableUrls);
    connect(b, &AbstractUiDownloadBuildAndAdd::added, this, &LxIpcUiDownloadBuildAndAddServer::onDownloadAdded);
    connect(b, &AbstractUiDownloadBuildAndAdd::built, this, &LxIpcUiDownloadBuildAndAddServer::onDownloadBuilt);
    connect(b, &AbstractUiDownloadBuildAndAdd::failed_nonQml, this,
            &LxIpcUiDownloadBuildAndAddServer::onDownloadFailed);
    connect(b, &AbstractUiDownloadBuildAndAdd::aborted, this, &LxIpcUiDownloadBuildAndAddServer::onDownloadAborted);
    connect(b, &AbstractUiDownloadBuildAndAdd::finishedRetrievingMoreDownloads, this,
            &LxIpcUiDownloadBuildAndAddServer::onFinishedRetrievingMoreDownloads);
    connect(b, &AbstractUiDownloadBuildAndAdd::tagIdChanged, this, &LxIpcUiDownloadBuildAndAddServer::onTagIdChanged);
}

// Ends the builds still open while the maps and m_buildAndAdd exist; abortAll empties the maps
// first, so no "aborted" event goes out from here.
LxIpcUiDownloadBuildAndAddServer::~LxIpcUiDownloadBuildAndAddServer()
{
    abortAll();
}

QVariantHash LxIpcUiDownloadBuildAndAddServer::message(const QString& reason, qint64 requestId) const
{
    return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}, {kId, qlonglong(requestId)}};
}

// Handles a message in two stages. "create" and the URL checks need no open request and return
// early; the other reasons act on a build and are reached only when the request id is known.
void LxIpcUiDownloadBuildAndAddServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const qint64 requestId = hash.value(kId).toLongLong();
    if (reason == QLatin1String("create")) {
        create(requestId, hash.value(QStringLiteral("request")).toHash());
        return;
    }
    if (reason == QLatin1String("checkIfOkUrl")) {
        const QString text = hash.value(QStringLiteral("text")).toString();
        if (!text.isEmpty())
            m_buildAndAdd->checkIfAcceptableUrl(text);
        return;
    }
    if (reason == QLatin1String("checkIfOkUrls")) {
        const QStringList urls = hash.value(QStringLiteral("urls")).toStringList();
        if (!urls.isEmpty())
            m_buildAndAdd->checkIfAcceptableUrls(urls);
        return;
    }
    // An id that was never opened, or whose build was already added or aborted, ends here without
    // an answer. This covers messages that crossed with the closing event.
    const auto known = m_buildIdByRequestId.constFind(requestId);
    if (known == m_buildIdByRequestId.constEnd())
        return;
    const qint64 buildId = known.value();
    const int downloadIndex = hash.value(kDownloadIndex).toInt();
    if (reason == QLatin1String("changeInfo") || reason == QLatin1String("setFilePath")) {
        // Only downloads already sent to the peer by report can be changed, since the index is
        // looked up in the reported list and not in the build.
        AbstractUiDownloadInfo* info = reportedInfo(buildId, downloadIndex);
        if (!info)
            return;
        const auto changer = info->persistentInfoManager()->changer();
        if (!changer)
            return;
        if (reason == QLatin1String("changeInfo")) {
            // The number comes from the peer, so its range is checked before the cast to
            // BitFlagsUpdateMode below. A missing "fum" reads as 0.
            const int fum = hash.value(QStringLiteral("fum")).toInt();
            if (fum < BfumSet || fum > BfumAdd)
                return;
            const auto record = persistentInfoFromVariantHash(hash.value(QStringLiteral("info")).toHash());
            // Checked before updateWith, so a refused name drops the whole change and not just the
            // name.
            if (!hasSafeRemoteFileNames(record)) {
                OMX_LOG_DEFAULT << "[LxIpcUiDownloadBuildAndAddServer]: a change with a file name outside its "
                                   "folder was refused";
                return;
            }
            changer->updateWith(record, hash.value(QStringLiteral("fields")).toLongLong(), BitFlagsUpdateMode(fum));
        } else {
            const QString path = hash.value(QStringLiteral("path")).toString();
            // Checked whether or not the peer asks to sanitize: ".." may survive that.
            if (!isSafeRemoteFilePath(path)) {
                OMX_LOG_DEFAULT << "[LxIpcUiDownloadBuildAndAddServer]: a file path outside its folder was refused";
                return;
            }
            changer->setFilePath(hash.value(QStringLiteral("fileIndex")).toInt(), path,
                                 hash.value(QStringLiteral("sanitizePath")).toBool());
        }
    } else if (reason == QLatin1String("setSelectedResourceVersion")) {
        // Bounded by the build's current download count, unlike the info changes above, which use
        // the reported list. With 3 downloads, indexes 0 to 2 pass.
        if (downloadIndex < 0 || downloadIndex >= m_buildAndAdd->downloadCount(buildId))
            return;
        auto* selector = m_buildAndAdd->resourceVersionSelector(buildId, downloadIndex);
        if (!selector)
            return;
        selector->setSelectedVersion(hash.value(QStringLiteral("index")).toInt());
        // What the selector now holds: an index outside its versions changes nothing.
        auto answer = message(QStringLiteral("selectedResourceVersionChanged"), requestId);
        answer.insert(kDownloadIndex, downloadIndex);
        answer.insert(QStringLiteral("index"), selector->selectedVersion());
        emit sendLx(answer);
    } else if (reason == QLatin1String("markDownloadAsExcluded")) {
        m_buildAndAdd->markDownloadAsExcluded(buildId, downloadIndex, hash.value(QStringLiteral("mark")).toBool());
    } else if (reason == QLatin1String("setDownloadOption")) {
        m_buildAndAdd->setDownloadOption(buildId, downloadIndex, hash.value(QStringLiteral("option")).toULongLong(),
                                         hash.value(QStringLiteral("value")));
    } else if (reason == QLatin1String("add")) {
        m_buildAndAdd->add(buildId, hash.value(QStringLiteral("dontAllowAutoStart")).toBool());
    } else if (reason == QLatin1String("abort")) {
        // A number outside the known reasons becomes AbortedByUnknown, so the abort still takes
        // place.
        const int why = hash.value(QStringLiteral("abortReason")).toInt();
        const auto abortReason = (why >= AbstractDownloadsUi::AbortedByUnknown &&
                                  why <= AbstractDownloadsUi::AbortedByAlreadyExists)
                                     ? AbstractDownloadsUi::DownloadAbortReason(why)
                                     : AbstractDownloadsUi::AbortedByUnknown;
        // The request is not closed here: onDownloadAborted does that, and tells the peer, when
        // the build-and-add emits aborted.
        m_buildAndAdd->abort(buildId, abortReason);
    } else if (reason == QLatin1String("ignoreUnwantedBehErrorAndContinueToBuild")) {
        m_buildAndAdd->ignoreUnwantedBehErrorAndContinueToBuild(buildId);
    } else if (reason == QLatin1String("retrieveMoreDownloads")) {
        m_buildAndAdd->retrieveMoreDownloads(buildId);
    }
}

// Opens a build for the peer's request. The file names of all its downloads are checked before an
// object or map entry is made, so a refused request leaves nothing to undo.
void LxIpcUiDownloadBuildAndAddServer::create(qint64 requestId, const QVariantHash& requestMap)
{
    // A request id still open is a new request: its old build ends unseen.
    const auto open = m_buildIdByRequestId.constFind(requestId);
    if (open != m_buildIdByRequestId.constEnd()) {
        const qint64 oldBuild = open.value();
        qint64 ignored = 0;
        // Must come before the abort: with the entries gone, an aborted signal for the old build
        // finds no request and can't be taken by the peer as the end of the new one.
        forget(oldBuild, &ignored);
        m_buildAndAdd->abort(oldBuild, AbstractDownloadsUi::AbortedByUnknown);
    }
    // The id source can be absent, as when there is no module; without it no build id can be
    // drawn, so the request stops here.
    const auto counter = m_incomingDownloads ? m_incomingDownloads->requestIdSource() : nullptr;
    if (!counter) {
        OMX_LOG_DEFAULT << "[LxIpcUiDownloadBuildAndAddServer]: no request ids yet, request " << requestId
                        << " dropped";
        return;
    }
    // The job's id, drawn from the counter, becomes the build id that the signals carry. The
    // peer's request id is never used for that.
    auto job = makeNewDownloadsRequestJob(*counter);
    job.request = newDownloadsRequestFromVariantHash(requestMap);
    for (const auto& info : job.request.downloads) {
        if (!hasSafeRemoteFileNames(*info)) {
            OMX_LOG_DEFAULT << "[LxIpcUiDownloadBuildAndAddServer]: request " << requestId
                            << " names a file outside its folder";
            // No build exists to emit signals, so both events are made here. "failed" alone leaves
            // a request open, as in onDownloadFailed; "aborted" is what closes it for the peer.
            auto failed = message(QStringLiteral("failed"), requestId);
            failed.insert(QStringLiteral("error"),
                          toVariantHash(genericError(2, OMX_SOURCE, "A file name leaves its download folder.")));
            failed.insert(QStringLiteral("allowedToReport"), false);
            emit sendLx(failed);
            auto aborted = message(QStringLiteral("aborted"), requestId);
            aborted.insert(QStringLiteral("abortReason"), int(AbstractDownloadsUi::AbortedByUnknown));
            emit sendLx(aborted);
            return;
        }
    }
    auto* request = trackQObject(new AbstractUiNewDownloadsRequest(job));
    // The request object and both maps are in place before create is called, so a signal emitted
    // during that call already finds its request id.
    m_requestObjects.insert(requestId, request);
    m_buildIdByRequestId.insert(requestId, job.id);
    m_requestIdByBuildId.insert(job.id, requestId);
    m_buildAndAdd->create(request);
}

// Returns null for a build with nothing reported and for an index outside its list. The pointer
// stays owned by m_downloadsInfos, so it must not be kept past forget or abortAll.
AbstractUiDownloadInfo* LxIpcUiDownloadBuildAndAddServer::reportedInfo(qint64 buildId, int downloadIndex) const
{
    const auto it = m_downloadsInfos.constFind(buildId);
    if (it == m_downloadsInfos.constEnd() || downloadIndex < 0 || downloadIndex >= it->size())
        return nullptr;
    return it->at(downloadIndex).data();
}

// Sends the downloads the peer has not seen yet, for the first build and for later additions
// alike. k is the number already reported and n the number the build has now. With k = 0 and n = 2
// it sends downloads 0 and 1; if n later grows to 5, k is 2 and it sends 2, 3 and 4.
void LxIpcUiDownloadBuildAndAddServer::report(qint64 buildId)
{
    const auto requestIt = m_requestIdByBuildId.constFind(buildId);
    if (requestIt == m_requestIdByBuildId.constEnd())
        return;
    const qint64 requestId = requestIt.value();
    const qsizetype k = m_downloadsInfos.value(buildId).size();
    const int n = m_buildAndAdd->downloadCount(buildId);
    // Gathered apart: a report with a missing object leaves the list as it was.
    QList<InfoPtr> fresh;
    for (int j = int(k); j < n; ++j) {
        // The server owns the info object from here on. With deleteLater as the deleter, an info
        // dropped while its own signal is being handled is destroyed only later, from the event
        // loop.
        InfoPtr info(m_buildAndAdd->downloadInfo(buildId, j), &QObject::deleteLater);
        if (!info || !info->persistentInfoManager()) {
            OMX_LOG_DEFAULT << "[LxIpcUiDownloadBuildAndAddServer]: build " << buildId << " has no download " << j
                            << ": report not sent";
            return;
        }
        fresh.append(info);
    }
    // Creates an empty list on the first report of a build and otherwise continues the existing
    // one.
    auto& list = m_downloadsInfos[buildId];
    QVariantList infos;
    QByteArray excluded;
    QVariantList versions;
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        // Position in the whole build: with k = 2, the second fresh download (i = 1) is download
        // 3.
        const int j = int(k + i);
        const InfoPtr& info = fresh.at(i);
        // Connected only once the whole batch is known to be complete, so a report given up above
        // leaves no connections behind.
        connect(info.data(), &AbstractUiDownloadInfo::changed, this,
                &LxIpcUiDownloadBuildAndAddServer::onUiDownloadInfoChanged);
        // Appending in build order keeps list position equal to download index, which reportedInfo
        // and onUiDownloadInfoChanged depend on.
        list.append(info);
        // Without a record there is no id to read, so -1 is sent, together with the empty hash
        // from recordOf.
        const qint64 id = info->persistentInfoManager()->infoRef().isNull() ? -1 : info->id();
        infos.append(QVariantHash{{kId, qlonglong(id)}, {QStringLiteral("info"), recordOf(*info)}});
        // One byte per download, 1 for excluded. This array, "infos" and "resourcesVersions" share
        // the same order and length, so the peer can pair them by position.
        excluded.append(char(m_buildAndAdd->isDownloadMarkedAsExcluded(buildId, j) ? 1 : 0));
        versions.append(resourceVersionsOf(m_buildAndAdd->resourceVersionSelector(buildId, j)));
    }
    // The count reported before decides the reason, not the signal that led here, which is why
    // both slots below can simply call report.
    auto event = message(k == 0 ? QStringLiteral("built") : QStringLiteral("finishedRetrievingMoreDownloads"),
                         requestId);
    event.insert(QStringLiteral("infos"), infos);
    event.insert(QStringLiteral("excluded"), excluded);
    event.insert(QStringLiteral("resourcesVersions"), versions);
    event.insert(QStringLiteral("canRetrieveMoreDownloads"), m_buildAndAdd->canRetrieveMoreDownloads(buildId));
    event.insert(QStringLiteral("tagId"), m_buildAndAdd->tagId(buildId));
    event.insert(QStringLiteral("ignoredDuplicateDownloadsCount"),
                 m_buildAndAdd->ignoredDuplicateDownloadsCount(buildId));
    event.insert(QStringLiteral("ignoredInvalidDownloadsCount"), m_buildAndAdd->ignoredInvalidDownloadsCount(buildId));
    event.insert(QStringLiteral("ignoredUnsupportedDownloadsCount"),
                 m_buildAndAdd->ignoredUnsupportedDownloadsCount(buildId));
    emit sendLx(event);
}

void LxIpcUiDownloadBuildAndAddServer::onDownloadBuilt(qlonglong id)
{
    report(id);
}

void LxIpcUiDownloadBuildAndAddServer::onFinishedRetrievingMoreDownloads(qlonglong id)
{
    report(id);
}

// Tells the peer that a reported download changed, sending its whole record. It relies on
// sender(), so it works only as a slot called by the info's signal.
void LxIpcUiDownloadBuildAndAddServer::onUiDownloadInfoChanged()
{
    // By the object itself: a download's id may equal another open build's id.
    const auto* changed = qobject_cast<AbstractUiDownloadInfo*>(sender());
    if (!changed)
        return;
    // Searches all open builds. An info whose build was closed is no longer in a list, so a late
    // change from it sends nothing.
    for (auto it = m_downloadsInfos.constBegin(); it != m_downloadsInfos.constEnd(); ++it) {
        for (qsizetype i = 0; i < it->size(); ++i) {
            if (it->at(i).data() != changed)
                continue;
            // The lookup finds a request for each listed build: report adds a list only for a
            // build with a request, and forget and abortAll remove both.
            auto event = message(QStringLiteral("infoChanged"), m_requestIdByBuildId.value(it.key()));
            event.insert(kDownloadIndex, int(i));
            event.insert(QStringLiteral("info"), recordOf(*changed));
            emit sendLx(event);
            return;
        }
    }
}

// Closes a request on this side: drops both map entries, the request object and the reported
// infos. Returns false and leaves *requestId untouched if the build is unknown or already closed,
// which lets callers ignore repeated end signals.
bool LxIpcUiDownloadBuildAndAddServer::forget(qint64 buildId, qint64* requestId)
{
    const auto it = m_requestIdByBuildId.find(buildId);
    if (it == m_requestIdByBuildId.end())
        return false;
    *requestId = it.value();
    // The request id was copied out first, because erasing invalidates the iterator and the id is
    // still needed for the other two containers.
    m_requestIdByBuildId.erase(it);
    m_buildIdByRequestId.remove(*requestId);
    // take gives null when no object is stored. Deletion is deferred because this can run inside a
    // signal from the build-and-add.
    if (auto* request = m_requestObjects.take(*requestId))
        request->deleteLater();
    m_downloadsInfos.remove(buildId);
    return true;
}

// A successful add ends the request. It is closed before the event goes out, so a second end
// signal for the same build sends nothing.
void LxIpcUiDownloadBuildAndAddServer::onDownloadAdded(qlonglong id, bool silentMode)
{
    qint64 requestId = 0;
    if (!forget(id, &requestId))
        return;
    auto event = message(QStringLiteral("added"), requestId);
    event.insert(QStringLiteral("silentMode"), silentMode);
    emit sendLx(event);
}

// Reached for aborts asked for by the peer and for those the build-and-add makes itself. Builds
// closed by create or abortAll are already forgotten and stop at the check.
void LxIpcUiDownloadBuildAndAddServer::onDownloadAborted(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    qint64 requestId = 0;
    if (!forget(id, &requestId))
        return;
    auto event = message(QStringLiteral("aborted"), requestId);
    event.insert(QStringLiteral("abortReason"), int(reason));
    emit sendLx(event);
}

// A failure keeps the request open, so the peer can still abort it or send
// "ignoreUnwantedBehErrorAndContinueToBuild" under the same id.
void LxIpcUiDownloadBuildAndAddServer::onDownloadFailed(qlonglong id, AbstractError error, bool allowedToReport)
{
    const auto it = m_requestIdByBuildId.constFind(id);
    if (it == m_requestIdByBuildId.constEnd())
        return;
    auto event = message(QStringLiteral("failed"), it.value());
    event.insert(QStringLiteral("error"), toVariantHash(error));
    event.insert(QStringLiteral("allowedToReport"), allowedToReport);
    emit sendLx(event);
}

// The signal carries only the build id, so the new tag is read back from the build.
void LxIpcUiDownloadBuildAndAddServer::onTagIdChanged(qlonglong id)
{
    const auto it = m_requestIdByBuildId.constFind(id);
    if (it == m_requestIdByBuildId.constEnd())
        return;
    auto event = message(QStringLiteral("tagIdChanged"), it.value());
    event.insert(QStringLiteral("tagId"), m_buildAndAdd->tagId(id));
    emit sendLx(event);
}

// The answer has no request id; the peer matches it by the text, which is sent back for that
// purpose.
void LxIpcUiDownloadBuildAndAddServer::onAcceptableUrl(QString text, bool acceptable, QStringList modulesUids,
                                                       QStringList urlDescriptions, QList<int> downloadsTypes,
                                                       bool requiresAddon)
{
    // Converted one by one, since the list travels as a QVariantList of qlonglong values.
    QVariantList types;
    for (int t : downloadsTypes)
        types.append(qlonglong(t));
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("checkIfOkUrlResult")},
                 {QStringLiteral("text"), text},
                 {QStringLiteral("result"), acceptable},
                 {QStringLiteral("modulesUids"), modulesUids},
                 {QStringLiteral("urlDescriptions"), urlDescriptions},
                 {QStringLiteral("downloadsTypes"), types},
                 {QStringLiteral("requiresAddon"), requiresAddon}});
}

// As with a single URL, the checked list is sent back so that the peer can match the result to its
// question.
void LxIpcUiDownloadBuildAndAddServer::onAcceptableUrls(QStringList urls, QByteArray acceptable)
{
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("checkIfOkUrlsResult")},
                 {QStringLiteral("urls"), urls},
                 {QStringLiteral("result"), acceptable}});
}

// A lost connection ends all open builds, as the peer that asked for them can no longer steer
// them. Connecting needs no work here beyond the base class.
void LxIpcUiDownloadBuildAndAddServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected)
        abortAll();
}

// Closes all requests without telling the peer, for a lost connection and for destruction.
void LxIpcUiDownloadBuildAndAddServer::abortAll()
{
    // The build ids are copied because the maps are emptied before the aborts. An aborted signal
    // emitted during the loop below then finds no request, sends nothing and can't alter a
    // container in use.
    const QList<qint64> builds = m_requestIdByBuildId.keys();
    m_buildIdByRequestId.clear();
    m_requestIdByBuildId.clear();
    m_downloadsInfos.clear();
    for (auto* request : std::as_const(m_requestObjects))
        request->deleteLater();
    m_requestObjects.clear();
    for (qint64 build : builds)
        m_buildAndAdd->abort(build, AbstractDownloadsUi::AbortedByUnknown);
}
