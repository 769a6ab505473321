/*
 * Gives the user interface a build-and-add whose work is done by a peer: calls become messages
 * sent through sendRequest, and the answers update m_requests and come out as signals. A request
 * enters the map in create, may pass through the preprocessor, and is then built, changed and
 * added or aborted. It leaves the map when the peer reports it added or aborted, when
 * preprocessing fails, or when the connection is lost. During preprocessing the peer does not know
 * the request, so add is held back and abort is settled locally. Several methods queue themselves
 * into this object's thread before touching the map.
 */
#include "remoteuidownloadbuildandadd.h"

#include <QBitArray>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "errorfromvariant.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/localuidownloadbuildandadd.h"
#include "qtapplogstream.h"
#include "remoteuidownloadbuildandadddownloadresourceversionselector.h"
#include "remoteuidownloadbuildandadddownloadsinfochanger.h"
#include "remoteuinewdownloadsrequestspreprocessor.h"
#include "uiresourceversion.h"

namespace {
const QString kRequestIdKey = QStringLiteral("id");
const QString kDownloadIndexKey = QStringLiteral("downloadIndex");

// Accepts the marks as a bit array or as one byte per download, where a non-zero byte means
// excluded: bytes 0, 1, 0 mark only the second. Another type gives an empty array, which report
// reads as nothing excluded.
QBitArray excludedMarks(const QVariant& value)
{
    if (value.typeId() == QMetaType::QBitArray)
        return value.toBitArray();
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    const QByteArray bytes = value.toByteArray();
    QBitArray bits(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bits.setBit(i, bytes.at(i) != 0);
    return bits;
}
} // namespace

// The preprocessor may be null, in which case requests go to the peer as they are.
RemoteUiDownloadBuildAndAdd::RemoteUiDownloadBuildAndAdd(
    QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> preprocessor, QObject* parent)
    : AbstractUiDownloadBuildAndAdd(parent), m_preprocessor(std::move(preprocessor)),
      m_infosLock(QSharedPointer<QReadWriteLock>::create())
{
    if (m_preprocessor) {
        // A queued signal can carry this type only once it is registered. The connection is queued
        // so that a finish emitted inside start() is handled after create has returned.
        qRegisterMetaType<AbstractError>();
        connect(m_preprocessor.data(), &RemoteUiNewDownloadsRequestsPreprocessor::finished, this,
                &RemoteUiDownloadBuildAndAdd::onFinishedPreprocessingRequest, Qt::QueuedConnection);
    }
}

RemoteUiDownloadBuildAndAdd::~RemoteUiDownloadBuildAndAdd() = default;

// May be called from another thread: the keys are then copied into a queued call, which Qt drops
// if this object is destroyed first. In the object's own thread the message goes out before send
// returns.
void RemoteUiDownloadBuildAndAdd::send(const QString& reason, QVariantHash keys)
{
    keys.insert(QStringLiteral("name"), QStringLiteral("uiDownloadBuildAndAdd"));
    keys.insert(QStringLiteral("reason"), reason);
    // Signals of this object come in its own thread, in the order asked.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, keys] { emit sendRequest(keys); }, Qt::QueuedConnection);
        return;
    }
    emit sendRequest(keys);
}

// Returns true when the call was queued, and the caller must then return at once; the method runs
// again in the right thread, where this gives false and the work is done. The callable runs later,
// so it must hold its arguments by value.
bool RemoteUiDownloadBuildAndAdd::repost(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
    return true;
}

void RemoteUiDownloadBuildAndAdd::create(AbstractUiNewDownloadsRequest* request)
{
    if (!request)
        return;
    const qint64 id = request->id();
    // The entry has to exist before the message leaves, because answers whose id is not in the map
    // are dropped.
    Request& entry = m_requests[id];
    entry.requestedDownloadsCount = request->downloadCount();
    if (m_preprocessor && m_preprocessor->isPreprocessingRequired(request)) {
        // A copy of the job whose records the preprocessor rewrites.
        auto copy = QSharedPointer<AbstractUiNewDownloadsRequest>(
            trackQObject(new AbstractUiNewDownloadsRequest(request->job())));
        // A set preprocessedRequest marks the request as not yet known to the peer; add and abort
        // test it. "create" is then sent from onFinishedPreprocessingRequest.
        entry.preprocessedRequest = copy;
        m_preprocessor->start(copy);
        return;
    }
    send(QStringLiteral("create"), {{kRequestIdKey, qlonglong(id)}, {QStringLiteral("request"), toVariantHash(request->job().request)}});
}

// Null for an unknown request or an index out of range; with two downloads, index 2 gives null.
// The pointer leads into the map, so it must not be kept across a change to m_requests or to the
// list.
const RemoteUiDownloadBuildAndAdd::Download* RemoteUiDownloadBuildAndAdd::download(qlonglong id, int index) const
{
    if (id == -1 || index < 0)
        return nullptr;
    const auto it = m_requests.constFind(id);
    if (it == m_requests.constEnd() || index >= it->downloads.size())
        return nullptr;
    return &it->downloads.at(index);
}

// Until downloads are reported this is the number asked for, afterwards the number received: a
// request for 3 that yields 2 gives 3 first and then 2.
int RemoteUiDownloadBuildAndAdd::downloadCount(qlonglong id)
{
    const auto it = m_requests.constFind(id);
    if (it == m_requests.constEnd())
        return 0;
    return it->downloads.isEmpty() ? it->requestedDownloadsCount : int(it->downloads.size());
}

// Each call makes a new object that is not kept here. Those for the same download share one info
// manager, and so one record.
AbstractUiDownloadInfo* RemoteUiDownloadBuildAndAdd::downloadInfo(qlonglong id, int index)
{
    const Download* d = download(id, index);
    return d ? new AbstractUiDownloadInfo(d->infoManager, nullptr, nullptr, nullptr) : nullptr;
}

// Null also when the peer sent no versions for the download. The selector stays owned by the
// request's entry, so the pointer must not outlive it.
AbstractUiDownloadResourceVersionSelector* RemoteUiDownloadBuildAndAdd::resourceVersionSelector(qlonglong id,
                                                                                                int index)
{
    const Download* d = download(id, index);
    return d ? d->resourceVersionSelector.data() : nullptr;
}

void RemoteUiDownloadBuildAndAdd::markDownloadAsExcluded(qlonglong id, int index, bool mark)
{
    if (repost([=, this] { markDownloadAsExcluded(id, index, mark); }))
        return;
    if (id == -1 || !m_requests.contains(id))
        return;
    // Children only, as the engine takes it: download 0 is never excluded.
    auto& downloads = m_requests[id].downloads;
    // Set locally at once, so isDownloadMarkedAsExcluded gives the new value without waiting for
    // the peer.
    if (index >= 1 && index < downloads.size())
        downloads[index].excluded = mark;
    send(QStringLiteral("markDownloadAsExcluded"), {{kRequestIdKey, id}, {kDownloadIndexKey, index}, {QStringLiteral("mark"), mark}});
}

bool RemoteUiDownloadBuildAndAdd::isDownloadMarkedAsExcluded(qlonglong id, int index)
{
    const Download* d = download(id, index);
    return d && d->excluded;
}

// Touches no local state, so it needs no repost; send changes threads by itself. The value is
// normalized before it is put in the message.
void RemoteUiDownloadBuildAndAdd::setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value)
{
    send(QStringLiteral("setDownloadOption"),
         {{kRequestIdKey, id},
          {kDownloadIndexKey, index},
          {QStringLiteral("option"), option},
          {QStringLiteral("value"), LocalUiDownloadBuildAndAdd::normalizedOptionValue(value)}});
}

// Belongs to no request and carries no id; the answer repeats the text, by which a caller can
// match it.
void RemoteUiDownloadBuildAndAdd::checkIfAcceptableUrl(QString text)
{
    send(QStringLiteral("checkIfOkUrl"), {{QStringLiteral("text"), text}});
}

void RemoteUiDownloadBuildAndAdd::checkIfAcceptableUrls(QStringList urls)
{
    send(QStringLiteral("checkIfOkUrls"), {{QStringLiteral("urls"), urls}});
}

// The entry stays in the map until the peer answers "added".
void RemoteUiDownloadBuildAndAdd::add(qlonglong id, bool dontAllowAutoStart)
{
    if (repost([=, this] { add(id, dontAllowAutoStart); }))
        return;
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    // The peer has no such request yet, so the wish is stored and carried out after "create". A
    // repeated call only replaces the flag.
    if (it->preprocessedRequest) {
        it->addPending = true;
        it->addDontAllowAutoStart = dontAllowAutoStart;
        return;
    }
    send(QStringLiteral("add"), {{kRequestIdKey, id}, {QStringLiteral("dontAllowAutoStart"), dontAllowAutoStart}});
}

void RemoteUiDownloadBuildAndAdd::abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    if (repost([=, this] { abort(id, reason); }))
        return;
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    // The peer never heard of this request, so the abort is completed here without a message. The
    // entry goes first, so a slot of aborted already finds it gone. Otherwise it stays until the
    // peer answers "aborted".
    if (it->preprocessedRequest) {
        m_requests.erase(it);
        m_preprocessor->abort(id);
        emit aborted(id, reason);
        return;
    }
    send(QStringLiteral("abort"), {{kRequestIdKey, id}, {QStringLiteral("abortReason"), int(reason)}});
}

void RemoteUiDownloadBuildAndAdd::retrieveMoreDownloads(qlonglong id)
{
    send(QStringLiteral("retrieveMoreDownloads"), {{kRequestIdKey, id}});
}

void RemoteUiDownloadBuildAndAdd::ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id)
{
    if (repost([=, this] { ignoreUnwantedBehErrorAndContinueToBuild(id); }))
        return;
    // Needs the request to be in the map still; the "failed" branch of processResponse does not
    // itself take it out.
    if (m_requests.contains(id))
        send(QStringLiteral("ignoreUnwantedBehErrorAndContinueToBuild"), {{kRequestIdKey, id}});
}

void RemoteUiDownloadBuildAndAdd::processResponse(QVariantHash hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::AutoConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const qint64 id = hash.value(kRequestIdKey).toLongLong();
    // Late answers, such as those to a request dropped when the connection was lost, find no entry
    // and are ignored.
    const bool held = m_requests.contains(id);
    if (reason == QLatin1String("built") || reason == QLatin1String("finishedRetrievingMoreDownloads")) {
        report(hash);
    } else if (reason == QLatin1String("failed")) {
        if (held)
            emitFailed(id, errorFromVariant(hash.value(QStringLiteral("error"))),
                       hash.value(QStringLiteral("allowedToReport")).toBool());
    } else if (reason == QLatin1String("added")) {
        if (held) {
            // Removed before the signal, so that a slot which asks about the request, or starts
            // another, meets a map already up to date.
            m_requests.remove(id);
            emit added(id, hash.value(QStringLiteral("silentMode")).toBool());
        }
    } else if (reason == QLatin1String("aborted")) {
        if (held) {
            m_requests.remove(id);
            emit aborted(id, AbstractDownloadsUi::DownloadAbortReason(hash.value(QStringLiteral("abortReason")).toInt()));
        }
    } else if (reason == QLatin1String("tagIdChanged")) {
        if (held) {
            m_requests[id].tagId = hash.value(QStringLiteral("tagId")).toInt();
            emit tagIdChanged(id);
        }
    } else if (reason == QLatin1String("checkIfOkUrlResult")) {
        QList<int> types;
        for (const QVariant& t : hash.value(QStringLiteral("downloadsTypes")).toList())
            types.append(int(t.toLongLong()));
        emit acceptableUrl(hash.value(QStringLiteral("text")).toString(), hash.value(QStringLiteral("result")).toBool(),
                           hash.value(QStringLiteral("modulesUids")).toStringList(),
                           hash.value(QStringLiteral("urlDescriptions")).toStringList(), types,
                           hash.value(QStringLiteral("requiresAddon")).toBool());
    } else if (reason == QLatin1String("checkIfOkUrlsResult")) {
        emit acceptableUrls(hash.value(QStringLiteral("urls")).toStringList(),
                            hash.value(QStringLiteral("result")).toByteArray());
    } else {
        // What is left may concern a single download and is offered to its own handlers.
        dispatchToDownload(hash);
    }
}

// Serves both the first result and later ones, which are appended. With 2 downloads held and 3
// arriving, k is 2: p runs from 0 to 2 through the message's lists, while d runs from 2 to 4 as
// the index within the request.
void RemoteUiDownloadBuildAndAdd::report(const QVariantHash& hash)
{
    const qint64 id = hash.value(kRequestIdKey).toLongLong();
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    Request& request = *it;
    const qsizetype k = request.downloads.size();
    const QVariantList infos = hash.value(QStringLiteral("infos")).toList();
    const QVariantList versions = hash.value(QStringLiteral("resourcesVersions")).toList();
    const QBitArray excluded = excludedMarks(hash.value(QStringLiteral("excluded")));
    for (qsizetype p = 0; p < infos.size(); ++p) {
        const int d = int(k + p);
        const QVariantHash element = infos.at(p).toHash();
        AbstractDownloadsInfosKeeper::InfoRef ref;
        ref.infoPtr = AbstractDownloadsInfosKeeper::InfoPtr::create(
            persistentInfoFromVariantHash(element.value(QStringLiteral("info")).toHash()));
        // One lock is shared by the records of all requests, not one per download.
        ref.lockPtr = m_infosLock;
        ref.readOnly = false;
        QSharedPointer<RemoteUiDownloadBuildAndAddDownloadsInfoChanger> changer(
            trackQObject(new RemoteUiDownloadBuildAndAddDownloadsInfoChanger(id, d, ref)));
        // Signal to signal: the changer's messages bypass send, so it has to fill in the name and
        // reason itself.
        connect(changer.data(), &RemoteUiDownloadBuildAndAddDownloadsInfoChanger::sendRequest, this,
                &RemoteUiDownloadBuildAndAdd::sendRequest);
        Download download;
        // This "id" comes from the element and is not the request id that the outer hash holds
        // under the same key.
        download.infoManager = QSharedPointer<AbstractDownloadPersistentInfoManager>(trackQObject(
            new AbstractDownloadPersistentInfoManager(ref, changer, element.value(kRequestIdKey).toLongLong())));
        // Indexed by p, since the marks cover only this message's downloads. Those beyond the end
        // of the array count as not excluded.
        download.excluded = p < excluded.size() && excluded.testBit(p);
        // A missing entry gives an empty hash, and the download then has no selector.
        const QVariantHash v = versions.value(p).toHash();
        if (!v.isEmpty()) {
            // Deleted through the event loop, because the request may be removed while one of the
            // selector's own signals is still being handled.
            download.resourceVersionSelector = QSharedPointer<RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector>(
                trackQObject(new RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector(
                    id, d, uiResourceVersionsFromVariantList(v.value(QStringLiteral("resourceVersions")).toList()),
                    v.value(QStringLiteral("selectedResourceVersion")).toInt())),
                &QObject::deleteLater);
            connect(download.resourceVersionSelector.data(),
                    &RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector::sendRequest, this,
                    &RemoteUiDownloadBuildAndAdd::sendRequest);
        }
        request.downloads.append(download);
    }
    // These values replace the earlier ones; the counts are not added up over several messages.
    request.canRetrieveMore = hash.value(QStringLiteral("canRetrieveMoreDownloads")).toBool();
    request.tagId = hash.value(QStringLiteral("tagId")).toInt();
    request.ignoredDuplicates = hash.value(QStringLiteral("ignoredDuplicateDownloadsCount")).toInt();
    request.ignoredInvalid = hash.value(QStringLiteral("ignoredInvalidDownloadsCount")).toInt();
    request.ignoredUnsupported = hash.value(QStringLiteral("ignoredUnsupportedDownloadsCount")).toInt();
    // Emitted last, when the entry is complete. A slot may remove the request, so the reference
    // must not be used after this.
    if (k == 0)
        emit built(id);
    else
        emit finishedRetrievingMoreDownloads(id);
}

void RemoteUiDownloadBuildAndAdd::dispatchToDownload(const QVariantHash& hash)
{
    // Without this check a missing key would read as 0 and the message would land on request 0 or
    // download 0.
    if (!hash.contains(kRequestIdKey) || !hash.contains(kDownloadIndexKey))
        return;
    const Download* d = download(hash.value(kRequestIdKey).toLongLong(), hash.value(kDownloadIndexKey).toInt());
    if (!d)
        return;
    // The cast gives null for a changer of another type. The changer is asked first, and the
    // selector sees only what it did not handle.
    auto changer = qSharedPointerObjectCast<RemoteUiDownloadBuildAndAddDownloadsInfoChanger>(d->infoManager->changer());
    if (changer && changer->handleResponse(hash))
        return;
    if (d->resourceVersionSelector)
        d->resourceVersionSelector->handleResponse(hash);
}

// Only a loss matters here: every open request fails, as none is resumed on a new connection.
void RemoteUiDownloadBuildAndAdd::onConnectChanged(bool connected)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onConnectChanged", Qt::AutoConnection, Q_ARG(bool, connected));
        return;
    }
    if (connected)
        return;
    // The map is emptied before any signal goes out, so a request created by a slot lands in the
    // new map and is not failed along with the old ones.
    const QHash<qint64, Request> open = std::exchange(m_requests, {});
    for (auto it = open.constBegin(); it != open.constEnd(); ++it) {
        if (it->preprocessedRequest && m_preprocessor)
            m_preprocessor->abort(it.key());
    }
    for (qint64 id : open.keys())
        emitFailed(id, genericError(1, OMX_SOURCE, tr("Service connection terminated.").toStdString()), true);
}

void RemoteUiDownloadBuildAndAdd::onFinishedPreprocessingRequest(qlonglong requestId, AbstractError error)
{
    const auto it = m_requests.find(requestId);
    // The finish arrives queued, so the request may have been aborted or dropped in the meantime;
    // it is then ignored.
    if (it == m_requests.end() || !it->preprocessedRequest)
        return;
    if (error.isError()) {
        // The peer was never told of this request, so no message is needed, only the local
        // failure.
        m_requests.erase(it);
        emitFailed(requestId, error, true);
        return;
    }
    // Must be cleared before add is called below, which would otherwise take the request as still
    // in preprocessing and hold it back again. The flags are read now because send may run slots
    // that change the map and invalidate the iterator.
    const auto request = std::exchange(it->preprocessedRequest, {});
    const bool addPending = std::exchange(it->addPending, false);
    const bool dontAllowAutoStart = it->addDontAllowAutoStart;
    send(QStringLiteral("create"),
         {{kRequestIdKey, requestId}, {QStringLiteral("request"), toVariantHash(request->job().request)}});
    // Comes after "create", so the peer knows the request by the time "add" arrives.
    if (addPending)
        add(requestId, dontAllowAutoStart);
}
