/*
 * Carries a request for new downloads from its records to the downloads manager. create() makes
 * the downloads, files them in m_requests under the job id and starts an already-exists check; the
 * first download is then built, its source's children are appended, and a second check ends with
 * built. add() takes the request out of the map and hands its downloads over, while abort() drops
 * it. m_lock guards the map: readers may come from other threads, and the calls that drive a
 * request repost themselves to this object's thread. Signals are emitted with m_lock released.
 */
#include "inet/qt/download/abstractdownloadbuildandadd.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/addedbatchwatch.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/abstractnewdownloadssource.h"
#include "inet/qt/download/abstractpersistentfinaldownloadpostbuildlogics.h"
#include "inet/qt/download/batchdownloadshelper.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/alonedownloadinfochanger.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "qtapplogstream.h"

#include <QMultiHash>
#include <QNetworkCookie>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Bits of the persistent record's flags that this class writes: 0x4 is cleared and 0x20 set when a
// download is added without auto start, and 0x10000000 is set when a build goes on despite an
// unwanted-behavior error.
constexpr quint64 kBuildAndAddAutoStartFlag = 0x4;
constexpr quint64 kBuildAndAddKeepStoppedFlag = 0x20;
constexpr quint64 kBuildAndAddIgnoreUnwantedFlag = 0x10000000;

#define BUILD_AND_ADD_LOG(id) OMX_LOG_DEFAULT << "[AbstractDownloadBuildAndAdd #" << (id) << "] "

// The field mask names Flags alone, so the other fields of this temporary record, still at their
// defaults, do not overwrite the download's own.
void updateFlagsOf(const QSharedPointer<AbstractDownload>& d, quint64 flags, BitFlagsUpdateMode mode)
{
    AbstractDownloadPersistentInfo info;
    info.flags = flags;
    d->updateInfoFields(info, AbstractDownloadPersistentInfo::Flags, mode);
}

} // namespace

AbstractDownloadBuildAndAdd::AbstractDownloadBuildAndAdd(
    QSharedPointer<IdCounter> idCounter, QSharedPointer<AbstractDownloadsCreateHelper> createHelper,
    QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder, QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checkManager, QSharedPointer<BatchDownloadsHelper> batchHelper,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
    QSharedPointer<AbstractPersistentFinalDownloadPostBuildLogics> postBuildLogics, QObject* parent)
    : QObject(parent), m_idCounter(std::move(idCounter)), m_createHelper(std::move(createHelper)),
      m_finalBuilder(std::move(finalBuilder)), m_downloadsManager(std::move(downloadsManager)),
      m_checkManager(std::move(checkManager)), m_batchHelper(std::move(batchHelper)),
      m_scheduleRecordsKeeper(std::move(scheduleRecordsKeeper)), m_postBuildLogics(std::move(postBuildLogics)),
      m_lock(QSharedPointer<QReadWriteLock>::create())
{
    m_addTimer = new QTimer(this);
    m_addTimer->setSingleShot(true);
    connect(m_addTimer, &QTimer::timeout, this, &AbstractDownloadBuildAndAdd::flushAdds);
    // Queued calls and signals copy their arguments through the meta-type system; abort(), for
    // one, posts its reason by type name through Q_ARG.
    qRegisterMetaType<AbstractNewDownloadsRequestJob>("AbstractNewDownloadsRequestJob");
    qRegisterMetaType<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    qRegisterMetaType<QList<QSharedPointer<AbstractDownload>>>("QList<QSharedPointer<AbstractDownload>>");
    registerAbstractErrorMetaType();

    using Self = AbstractDownloadBuildAndAdd;
    if (m_finalBuilder) {
        connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::finished, this, &Self::onDownloadBuildFinished);
        connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::failed, this, &Self::onDownloadBuildFailed);
        connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::aborted, this, &Self::onDownloadBuildAborted);
    }
    if (m_checkManager) {
        connect(m_checkManager.data(), &AbstractDownloadAlreadyExistsCheckManager::checkFinished, this,
                &Self::onCheckIfAlreadyExistsFinished);
        connect(m_checkManager.data(), &AbstractDownloadAlreadyExistsCheckManager::ignoredDownloadsWithMissingFiles,
                this, &Self::onCheckIfAlreadyExistsIgnoredDownloadsWithMissingFiles);
    }
    if (m_postBuildLogics)
        connect(m_postBuildLogics.data(), &AbstractPersistentFinalDownloadPostBuildLogics::automaticallyAssignedTagIdChanged,
                this, &Self::onAutomaticallyAssignedTagIdChanged);
}

AbstractDownloadBuildAndAdd::~AbstractDownloadBuildAndAdd()
{
    // An add asked for is not dropped by a shutdown within the window.
    flushAdds();
}

bool AbstractDownloadBuildAndAdd::isInObjectThread() const
{
    return QThread::currentThread() == thread();
}

// ---- queries

const AbstractDownloadBuildAndAdd::DownloadState* AbstractDownloadBuildAndAdd::entryNoLock(qint64 id, int index) const
{
    // The caller holds m_lock, and the pointer is good only as long as it does, since it points
    // into the map. Index 0 is the single download or a list's parent; children start at 1.
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend() || index < 0 || index >= it->downloads.size())
        return nullptr;
    return &it->downloads.at(index);
}

int AbstractDownloadBuildAndAdd::downloadCount(qint64 id) const
{
    QReadLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    return it == m_requests.cend() ? 0 : int(it->downloads.size());
}

// The shared pointer is copied under the lock, so the download outlives a request that is erased
// right afterwards. An unknown id or index gives null.
QSharedPointer<AbstractDownload> AbstractDownloadBuildAndAdd::download(qint64 id, int index) const
{
    QReadLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry ? entry->download : QSharedPointer<AbstractDownload>();
}

QSharedPointer<CreatingDownloadAccompanyingInfo> AbstractDownloadBuildAndAdd::accInfo(qint64 id, int index) const
{
    QReadLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry ? entry->accInfo : QSharedPointer<CreatingDownloadAccompanyingInfo>();
}

QSharedPointer<AbstractDownloadResourceVersionSelector> AbstractDownloadBuildAndAdd::resourceVersionSelector(
    qint64 id, int index) const
{
    // Objects put off at build time are made on first demand. Both helpers take m_lock themselves,
    // so they must run before the lock below is taken.
    if (hasDeferredUiObjects(id, index, index + 1))
        const_cast<AbstractDownloadBuildAndAdd*>(this)->makeDeferredUiObjects(id, index, index + 1);
    QReadLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry ? entry->resourceVersionSelector : QSharedPointer<AbstractDownloadResourceVersionSelector>();
}

QSharedPointer<AbstractDownloadPersistentInfoManager> AbstractDownloadBuildAndAdd::infoManager(qint64 id,
                                                                                               int index) const
{
    if (hasDeferredUiObjects(id, index, index + 1))
        const_cast<AbstractDownloadBuildAndAdd*>(this)->makeDeferredUiObjects(id, index, index + 1);
    QReadLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry ? entry->infoManager : QSharedPointer<AbstractDownloadPersistentInfoManager>();
}

std::pair<QSharedPointer<AbstractDownloadPersistentInfoManager>, int>
AbstractDownloadBuildAndAdd::firstInfoManagerAndCount(qint64 id) const
{
    // One lock covers both values, so they describe the same state. No deferred objects need
    // making here: only entries after the first are deferred. The manager is still null before the
    // build has finished.
    QReadLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend() || it->downloads.isEmpty())
        return {{}, 0};
    return {it->downloads.first().infoManager, int(it->downloads.size())};
}

QList<QSharedPointer<AbstractDownloadPersistentInfoManager>> AbstractDownloadBuildAndAdd::infoManagers(qint64 id,
                                                                                                 int first) const
{
    QList<QSharedPointer<AbstractDownloadPersistentInfoManager>> managers;
    // INT_MAX stands for an open end; the helpers cut it to the number of entries.
    if (hasDeferredUiObjects(id, first, INT_MAX))
        const_cast<AbstractDownloadBuildAndAdd*>(this)->makeDeferredUiObjects(id, first, INT_MAX);
    QReadLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return managers;
    // An entry without a manager adds a null one, so positions stay in step: with first 2, result
    // 0 belongs to entry 2.
    for (qsizetype i = qMax(first, 0); i < it->downloads.size(); ++i)
        managers.append(it->downloads.at(i).infoManager);
    return managers;
}

AbstractError AbstractDownloadBuildAndAdd::downloadError(qint64 id, int index) const
{
    QReadLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry ? entry->error : AbstractError();
}

std::tuple<int, int, int> AbstractDownloadBuildAndAdd::ignoredCounts(qint64 id) const
{
    QWriteLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return {0, 0, 0};
    return {it->ignoredDuplicateDownloadsCount, it->ignoredInvalidDownloadsCount, it->ignoredUnsupportedDownloadsCount};
}

QSharedPointer<AbstractDownload> AbstractDownloadBuildAndAdd::creatingDownload(qint64 id, int index) const
{
    return download(id, index);
}

AbstractError AbstractDownloadBuildAndAdd::creationError(qint64 id, int index) const
{
    return downloadError(id, index);
}

// ---- intake

AbstractError AbstractDownloadBuildAndAdd::refusalOfJobId(qint64 id) const
{
    bool waiting = false;
    {
        QReadLocker locker(m_lock.data());
        waiting = m_requests.contains(id);
    }
    // Asked with m_lock already released, so no call into the keeper runs under it.
    const QSharedPointer<AbstractDownloadsInfosKeeper> keeper =
        m_downloadsManager ? m_downloadsManager->infosKeeper() : nullptr;
    if (waiting || (keeper && keeper->contains(id)))
        return genericError(7, OMX_SOURCE, waiting ? "a request waits under this id" : "a download has this id");
    return {};
}

// Turns the job's records into downloads and starts the first check. Invalid, repeated and
// unsupported records are only counted; the job fails when no download can be made from the rest,
// and nothing is filed then. Past the repost below everything runs in this object's thread, so
// m_createDepth needs no lock.
void AbstractDownloadBuildAndAdd::create(AbstractNewDownloadsRequestJob job)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, [this, job] { create(job); }, Qt::QueuedConnection);
        return;
    }
    const qint64 jobId = job.id;
    // A job id is the id of its download: one already in use would make the
    // new download replace a stored one or a waiting request.
    if (const AbstractError refusal = refusalOfJobId(jobId); refusal.isError()) {
        BUILD_AND_ADD_LOG(jobId) << "refused: the id is in use (" << QString::fromStdString(refusal.description)
                                 << ")";
        emit failed(jobId, refusal);
        return;
    }

    const QList<QSharedPointer<AbstractDownloadPersistentInfo>>& records = job.request.downloads;
    const qsizetype n = records.size();
    RequestState request;
    request.silentMode = job.request.flags & AbstractNewDownloadsRequest::Silent;
    const bool batch = n >= 2;
    qint64 nextId = jobId;
    const qint64 parentId = batch ? jobId : -1;
    // A list reserves entry 0 for its parent, which takes the job id, while the children draw
    // theirs from the counter. For job 50 with three records and the counter at 51, the children
    // become 51, 52 and 53 under parent 50. A single record has no parent and takes 50 itself.
    if (batch) {
        nextId = m_idCounter->fetch_add(1);
        request.downloads.append(DownloadState());
    }

    AbstractError error;
    // Maps a URL to the indexes of its accepted records. It can hold several for one URL, because
    // records that differ in cookies or post data are different downloads.
    QMultiHash<QUrl, qsizetype> seen;
    for (qsizetype i = 0; i < n; ++i) {
        const QSharedPointer<AbstractDownloadPersistentInfo>& record = records.at(i);
        // A null record gives an empty URL and is counted as invalid below.
        const QUrl url = record ? record->source.url.toUrl() : QUrl();
        if (!url.isValid() || url.scheme().isEmpty()) {
            ++request.ignoredInvalidDownloadsCount;
            continue;
        }
        bool duplicate = false;
        // Entries of one key lie next to each other in the hash, so the walk stops where the key
        // changes. Of three records with one URL, where the second has other post data and the
        // third equals the second, only the third is dropped.
        for (auto it = seen.constFind(url); it != seen.cend() && it.key() == url && !duplicate; ++it) {
            const AbstractDownloadPersistentInfo& earlier = *records.at(it.value());
            duplicate = earlier.source.rarelySet->cookies == record->source.rarelySet->cookies
                && earlier.source.rarelySet->postData == record->source.rarelySet->postData;
        }
        if (duplicate) {
            ++request.ignoredDuplicateDownloadsCount;
            continue;
        }
        // Filed before the download is made: a second copy of an unsupported record counts as a
        // duplicate, not as unsupported once more.
        seen.insert(url, i);

        AbstractDownloadPersistentInfo info = *record;
        // Only build-and-add makes a download a child: a record read from a map
        // without a parent would otherwise name download 0.
        info.parentDownloadId = parentId;
        const QSharedPointer<AbstractDownload> d = m_createHelper->createDownload(nextId, info, parentId, error);
        if (!d) {
            ++request.ignoredUnsupportedDownloadsCount;
            continue;
        }
        // Switched off again when the build finishes or the download is added.
        if (!request.silentMode)
            d->setInteractive(true);
        DownloadState entry;
        entry.download = d;
        request.downloads.append(entry);
        // A new id is drawn only after a success, so a record that gave no download leaves its id
        // to the next one. The last id drawn stays unused.
        if (batch)
            nextId = m_idCounter->fetch_add(1);
    }

    if (batch) {
        // A size of 1 means that only the reserved parent entry is left. A list with one child
        // keeps its parent for now; composeDownloadsToAdd() folds the two together at the add.
        if (request.downloads.size() < 2) {
            request.downloads.clear();
        } else {
            const AbstractDownloadPersistentInfo parentInfo = m_batchHelper->makeBatchParentInfo(records);
            const QSharedPointer<AbstractDownload> parent = m_createHelper->createDownload(jobId, parentInfo, -1, error);
            if (parent)
                request.downloads.first().download = parent;
            else
                request.downloads.clear();
        }
    }

    if (request.downloads.isEmpty()) {
        // No error is set when the records were all dropped before createDownload() was tried, for
        // instance because of invalid URLs.
        if (!error.isError())
            error = genericError(7, OMX_SOURCE);
        BUILD_AND_ADD_LOG(jobId) << "failed to create downloads: " << error;
        emit failed(jobId, error);
        return;
    }

    QSharedPointer<AbstractDownload> first;
    {
        // Filed before the check starts, because the answer can come inside check() and its
        // handler looks the request up. The checking flag makes an early add of a single download
        // wait.
        QWriteLocker locker(m_lock.data());
        request.downloads.first().checkingIfAlreadyExists = true;
        first = request.downloads.first().download;
        m_requests.insert(jobId, request);
    }
    BUILD_AND_ADD_LOG(jobId) << "checking if download already exists...";
    // The check and the build can end inside this call (a name that does not
    // resolve fails at once): an add posted right after the create comes first.
    ++m_createDepth;
    m_checkManager->check(first);
    --m_createDepth;
}

// ---- check, build and add

void AbstractDownloadBuildAndAdd::onCheckIfAlreadyExistsFinished(QSharedPointer<AbstractDownload> newDownload,
                                                                 bool abortDownload)
{
    if (!newDownload)
        return;
    const qint64 id = newDownload->id();
    // Serves both checks, the one before the build and the one after it. The state is copied so
    // that the signals and the builder are called without m_lock, which their handlers take.
    RequestState copy;
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end() || it->downloads.isEmpty() || it->downloads.first().download != newDownload)
            return; // a request added or aborted meanwhile, or another download of the same id
        it->downloads.first().checkingIfAlreadyExists = false;
        copy = *it;
    }
    BUILD_AND_ADD_LOG(id) << "check if download already exists finished";
    if (abortDownload) {
        abort(id, AbortedByAlreadyExists);
        return;
    }
    // A built first entry means that this was the second check, so the request is ready; otherwise
    // the build starts now.
    if (copy.downloads.first().built) {
        BUILD_AND_ADD_LOG(id) << "download build finished";
        emit built(id);
    } else {
        BUILD_AND_ADD_LOG(id) << "building download...";
        if (m_postBuildLogics)
            m_postBuildLogics->setNewDownloadMark(id);
        m_finalBuilder->build(copy.downloads.first().download, QSharedPointer<CreatingDownloadAccompanyingInfo>::create());
    }
    // An add that came too early only left its flags in the request and is repeated here. After
    // the first check a single download can go at once, while a list not yet built is put off
    // again until its second check.
    if (copy.addRequested)
        add(id, copy.dontAllowAutoStart);
}

void AbstractDownloadBuildAndAdd::onCheckIfAlreadyExistsIgnoredDownloadsWithMissingFiles(
    QSharedPointer<AbstractDownload> newDownload, QList<qint64> downloadsIds)
{
    if (!newDownload)
        return;
    // The ids are only noted here. The old downloads are removed in prepareAdd(), when the new one
    // really takes their place, so an aborted request leaves them alone.
    QWriteLocker locker(m_lock.data());
    const auto it = m_requests.find(newDownload->id());
    if (it != m_requests.end() && !it->downloads.isEmpty() && it->downloads.first().download == newDownload)
        it->downloads.first().downloadsToRenew.append(downloadsIds);
}

void AbstractDownloadBuildAndAdd::onDownloadBuildFinished(QSharedPointer<AbstractDownload> d,
                                                          QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo)
{
    if (!d)
        return;
    const qint64 id = d->id();
    // A download added during its build has no request left; this set alone ties the end of the
    // build to its addedBuildEnded.
    if (m_buildingAfterAdd.remove(id)) {
        BUILD_AND_ADD_LOG(id) << "download built after its add";
        emit addedBuildEnded(id, AbstractError());
        return;
    }
    // The work below runs on a copy, because it calls into the source, the helpers and the
    // downloads, which must not happen under m_lock. The copy is written back at the end.
    RequestState copy;
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.constFind(id);
        if (it == m_requests.cend() || it->downloads.isEmpty())
            return; // added or aborted meanwhile
        copy = *it;
    }
    BUILD_AND_ADD_LOG(id) << "download built";
    DownloadState& first = copy.downloads.first();
    // The builder may return another object under the same id. The request must hold that one,
    // since the answer to the second check is dropped for any other pointer.
    if (first.download != d)
        first.download = d;
    for (const DownloadState& entry : std::as_const(copy.downloads)) {
        if (entry.download)
            entry.download->setInteractive(false);
    }
    first.accInfo = accInfo;
    appendChildrenFromSource(copy, true);
    if (copy.downloads.size() > 1 && m_batchHelper) {
        const AbstractDownloadPersistentInfo& info = d->info();
        const QString unique = m_batchHelper->uniqueFolderName(info.title, info.destination.path);
        // An empty answer or an unchanged title leaves the record as it is.
        if (!unique.isEmpty() && unique != info.title) {
            AbstractDownloadPersistentInfo renamed;
            renamed.title = unique;
            d->updateInfoFields(renamed, AbstractDownloadPersistentInfo::Title, BfumSet);
        }
    }
    for (qsizetype i = 0; i < copy.downloads.size(); ++i) {
        DownloadState& entry = copy.downloads[i];
        // No dialog shows a silent list's children: most are never read.
        if (copy.silentMode && i > 0)
            entry.uiObjectsDeferred = true;
        else
            prepareDownloadUiObjects(entry);
    }
    DownloadState& entry0 = copy.downloads.first();
    entry0.built = true;
    // Set again for the second check: a single download asked for from now on waits for its
    // answer.
    entry0.checkingIfAlreadyExists = true;
    entry0.tagId = m_postBuildLogics ? m_postBuildLogics->automaticallyAssignedTagId(id) : 0;
    {
        QWriteLocker locker(m_lock.data());
        // The request may have gone since it was copied, and then the finished state is dropped
        // with it.
        const auto it = m_requests.find(id);
        if (it == m_requests.end())
            return;
        // Flags set meanwhile (an early add) are kept.
        copy.addRequested = copy.addRequested || it->addRequested;
        // The choice of an add that came meanwhile wins over the copied one: if that add forbade
        // auto start after the copy was taken, the true from the map replaces the copy's false.
        copy.dontAllowAutoStart = it->addRequested ? it->dontAllowAutoStart : copy.dontAllowAutoStart;
        *it = copy;
    }
    BUILD_AND_ADD_LOG(id) << "checking if download already exists...";
    m_checkManager->check(d);
}

// A failed build does not remove its request: it stays filed with its error, so it can still be
// added, aborted or built further through ignoreUnwantedBehErrorAndContinueToBuild().
void AbstractDownloadBuildAndAdd::onDownloadBuildFailed(QSharedPointer<AbstractDownload> d,
                                                        QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                                        AbstractError error)
{
    if (!d)
        return;
    const qint64 id = d->id();
    BUILD_AND_ADD_LOG(id) << "build failed";
    if (m_buildingAfterAdd.remove(id)) {
        emit addedBuildEnded(id, error);
        return;
    }
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end() || it->downloads.isEmpty())
            return;
        // Kept for ignoreUnwantedBehErrorAndContinueToBuild(), which hands it back to the builder.
        it->downloads.first().accInfo = accInfo;
        for (DownloadState& entry : it->downloads) {
            if (entry.download == d) {
                entry.error = error;
                break;
            }
        }
    }
    // Above zero, create() is still on the stack. The posted report runs after it has returned, so
    // reportBuildFailure() can see an add queued in between.
    if (m_createDepth > 0) {
        QMetaObject::invokeMethod(this, [this, id, error] { reportBuildFailure(id, error); }, Qt::QueuedConnection);
        return;
    }
    reportBuildFailure(id, error);
}

// Reports a failure only if nothing else will. With an add queued, announceAdd() passes the stored
// error on through addedBuildEnded; with the request gone, there is nothing left to report.
void AbstractDownloadBuildAndAdd::reportBuildFailure(qint64 id, const AbstractError& error)
{
    // An add already asked for takes the download with its error, as an add
    // that came before the end would have.
    const bool addQueued = std::any_of(m_addQueue.cbegin(), m_addQueue.cend(),
                                       [id](const std::pair<qint64, bool>& entry) { return entry.first == id; });
    if (addQueued) {
        BUILD_AND_ADD_LOG(id) << "its add is queued: added with the error";
        return;
    }
    {
        QReadLocker locker(m_lock.data());
        if (!m_requests.contains(id))
            return; // added or aborted meanwhile
    }
    emit failed(id, error);
}

void AbstractDownloadBuildAndAdd::onDownloadBuildAborted(qint64 id, AbstractDownloadAbortReason reason)
{
    BUILD_AND_ADD_LOG(id) << "download build aborted";
    // The download is already added, so this is the end of its build with an error and not the
    // abort of a request.
    if (m_buildingAfterAdd.remove(id)) {
        emit addedBuildEnded(id, genericError(1, OMX_SOURCE, "the build was aborted"));
        return;
    }
    sendAbortSignal(id, reason);
}

void AbstractDownloadBuildAndAdd::sendAbortSignal(qint64 id, AbstractDownloadAbortReason reason)
{
    {
        QWriteLocker locker(m_lock.data());
        // The removal decides who reports: a second abort of the same id finds nothing and
        // returns, so aborted is emitted once per request.
        if (!m_requests.remove(id))
            return;
    }
    forgetScheduleOfUnadded(id);
    BUILD_AND_ADD_LOG(id) << "sending abort signal...";
    emit aborted(id, reason);
}

void AbstractDownloadBuildAndAdd::abort(qint64 id, AbstractDownloadAbortReason reason)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, "abort", Qt::QueuedConnection, Q_ARG(qint64, id),
                                  Q_ARG(AbstractDownloadAbortReason, reason));
        return;
    }
    BUILD_AND_ADD_LOG(id) << "aborting download...";
    if (m_postBuildLogics)
        m_postBuildLogics->onNewDownloadAddedOrAborted(id, false);
    // A running build is stopped through the builder, whose aborted signal leads back to
    // sendAbortSignal(); until then the request stays in the map. Without a build the request is
    // dropped right here.
    if (m_finalBuilder && m_finalBuilder->isBuilding(id))
        m_finalBuilder->abort(id, reason);
    else
        sendAbortSignal(id, reason);
}

void AbstractDownloadBuildAndAdd::add(qint64 id, bool dontAllowAutoStart)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, [this, id, dontAllowAutoStart] { add(id, dontAllowAutoStart); },
                                  Qt::QueuedConnection);
        return;
    }
    // A negative window turns queueing off. Otherwise adds collect in m_addQueue and go to the
    // manager together.
    if (m_addBatchWindowMs < 0) {
        addNow({{id, dontAllowAutoStart}});
        return;
    }
    BUILD_AND_ADD_LOG(id) << "add queued";
    const auto queued = std::find_if(m_addQueue.begin(), m_addQueue.end(),
                                     [id](const std::pair<qint64, bool>& entry) { return entry.first == id; });
    // A repeated add keeps its place in the queue and replaces the choice: (5, false) followed by
    // add(5, true) leaves one entry, (5, true).
    if (queued != m_addQueue.end())
        queued->second = dontAllowAutoStart;
    else
        m_addQueue.append({id, dontAllowAutoStart});
    if (m_addTimer->isActive())
        return;
    // The window counts from the last flush, so a lone add after a quiet time hardly waits. With a
    // window of 200 ms, an add 50 ms after a flush waits 150 ms, and one 300 ms after it waits 0,
    // as does the first add of all.
    const qint64 since = m_lastAddFlush.isValid() ? m_lastAddFlush.elapsed() : m_addBatchWindowMs;
    m_addTimer->start(int(qMax<qint64>(0, m_addBatchWindowMs - since)));
}

// Adds queued under the old window go out first, so none of them waits for a timer that the new
// value no longer uses.
void AbstractDownloadBuildAndAdd::setAddBatchWindowMs(int ms)
{
    flushAdds();
    m_addBatchWindowMs = ms;
}

void AbstractDownloadBuildAndAdd::flushAdds()
{
    m_addTimer->stop();
    if (m_addQueue.isEmpty())
        return;
    // The queue is emptied before the work starts: a slot that calls add() during addNow() fills a
    // fresh queue instead of changing the list being walked.
    const QList<std::pair<qint64, bool>> queue = std::exchange(m_addQueue, {});
    addNow(queue);
    // Started after the work, so the window counts from its end. A flush that finds the queue
    // empty returns earlier and leaves the window as it was.
    m_lastAddFlush.start();
}

void AbstractDownloadBuildAndAdd::addNow(const QList<std::pair<qint64, bool>>& jobs)
{
    // All the jobs' records go to the manager at once: one write of the
    // database for all of them, before any is announced.
    QList<PreparedAdd> prepared;
    QList<QSharedPointer<AbstractDownload>> downloads;
    // A job that is unknown, must wait or has no download to add is left out and does not hold up
    // the others.
    for (const auto& [id, dontAllowAutoStart] : jobs) {
        PreparedAdd one;
        if (!prepareAdd(id, dontAllowAutoStart, one))
            continue;
        downloads.append(one.downloads);
        prepared.append(std::move(one));
    }
    if (downloads.isEmpty())
        return;
    m_downloadsManager->addDownloads(downloads);
    for (const PreparedAdd& one : std::as_const(prepared))
        announceAdd(one);
}

// Takes a ready request out of the map and fills out with what goes to the manager. It returns
// false for an unknown id, for a request that must wait, whose choice is then remembered for a
// later try, and for a list with no child selected, which is reported as failed.
bool AbstractDownloadBuildAndAdd::prepareAdd(qint64 id, bool dontAllowAutoStart, PreparedAdd& out)
{
    BUILD_AND_ADD_LOG(id) << "adding download...";
    QList<DownloadState> entries;
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.constFind(id);
        if (it == m_requests.cend())
            return false;
        entries = it->downloads;
    }
    for (const DownloadState& entry : std::as_const(entries)) {
        if (entry.download)
            entry.download->setInteractive(false);
    }
    // The downloads were called without the lock, so the request is looked up once more under a
    // new one: it may have gone in between.
    RequestState& request = out.request;
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end())
            return false;
        const DownloadState& first = it->downloads.first();
        // A single download waits only for a running check and may go while it is still being
        // built; a list waits for its build. So one unbuilt entry with its check done is added,
        // while four entries with an unbuilt parent are not.
        const bool mustWait = it->downloads.size() == 1 ? first.checkingIfAlreadyExists : !first.built;
        if (mustWait) {
            it->addRequested = true;
            it->dontAllowAutoStart = dontAllowAutoStart;
            return false;
        }
        request = *it;
        // Tested and erased under one lock, so of two adds only one gets the request, and a late
        // check answer finds nothing.
        m_requests.erase(it);
    }
    for (const DownloadState& entry : std::as_const(request.downloads)) {
        if (!entry.built && entry.download && m_finalBuilder && m_finalBuilder->isBuilding(entry.download->id()))
            m_finalBuilder->keepAuthManagerRegistration(entry.download->id());
    }
    QList<qint64> idsToRenew;
    out.id = id;
    out.downloads = composeDownloadsToAdd(id, request, idsToRenew);
    // The request has already left the map, so this end is final and the schedule given for it
    // must go too.
    if (out.downloads.isEmpty()) {
        BUILD_AND_ADD_LOG(id) << "no download to add: every child is excluded";
        forgetScheduleOfUnadded(id);
        emit failed(id, genericError(2, OMX_SOURCE));
        return false;
    }
    applyAutoStartChoice(id, out.downloads, dontAllowAutoStart);
    // The old downloads that the new ones replace leave the manager before addNow() hands the new
    // ones over.
    if (!idsToRenew.isEmpty())
        m_downloadsManager->removeDownloads(idsToRenew, QStringLiteral("renew"));
    emit downloadsToBeAdded(out.downloads);
    return true;
}

// Runs once the manager has the downloads. After added, addedBuildEnded follows by one of three
// ways: at the end of a build still running, from a watch over a silent list, or at once.
void AbstractDownloadBuildAndAdd::announceAdd(const PreparedAdd& one)
{
    const qint64 id = one.id;
    if (m_postBuildLogics)
        m_postBuildLogics->onNewDownloadAddedOrAborted(id, true);
    const DownloadState& first = one.request.downloads.first();
    const bool stillBuilding = one.request.downloads.size() == 1 && !first.built && m_finalBuilder
        && m_finalBuilder->isBuilding(id);
    // Noted before added is emitted, so a build that ends inside a slot of that signal still finds
    // its id here.
    if (stillBuilding)
        m_buildingAfterAdd.insert(id);
    emit added(id, one.request.silentMode);
    if (stillBuilding)
        return;
    if (one.request.silentMode && one.request.downloads.size() > 1 && first.built) {
        // A list's links are queried by their own runs: its sender waits for those.
        auto* watch = new AddedBatchWatch(id, one.downloads, AddedBatchWatchBoundMs, this);
        connect(watch, &AddedBatchWatch::settled, this, [this, watch](qint64 batchId, AbstractError error) {
            BUILD_AND_ADD_LOG(batchId) << "the added list's downloads are under way" << (error.isError() ? ", one failed" : "");
            // Deleted later, not here: the watch is still inside its own signal.
            watch->deleteLater();
            emit addedBuildEnded(batchId, error);
        });
        watch->start();
        return;
    }
    // Not built and no longer building usually means that the build failed before the add; the
    // error stored then goes to the listener.
    emit addedBuildEnded(id, first.built ? AbstractError() : first.error);
}

// Picks what is really added. A single download goes as it is, and a list loses its excluded
// children. If parent 50 has children 51, 52 and 53 and only 52 is left, 52 takes the id 50 and
// the parent's folder, and the parent is not added. With more children left, the parent goes first
// and they follow it. An empty result means that no child was selected.
QList<QSharedPointer<AbstractDownload>> AbstractDownloadBuildAndAdd::composeDownloadsToAdd(
    qint64 id, const RequestState& request, QList<qint64>& idsToRenew) const
{
    const DownloadState& first = request.downloads.first();
    if (request.downloads.size() == 1) {
        idsToRenew = first.downloadsToRenew;
        return {first.download};
    }
    QList<QSharedPointer<AbstractDownload>> children;
    for (qsizetype i = 1; i < request.downloads.size(); ++i) {
        const DownloadState& entry = request.downloads.at(i);
        if (entry.markedAsExcluded || !entry.download)
            continue;
        children.append(entry.download);
        idsToRenew.append(entry.downloadsToRenew);
    }
    if (children.isEmpty())
        return {};
    if (children.size() == 1) {
        // One child left: it is added alone, in the parent's place and folder.
        const QSharedPointer<AbstractDownload>& child = children.first();
        child->setId(id);
        AbstractDownloadPersistentInfo info = child->info();
        info.destination.path = first.download->info().destination.path;
        info.parentDownloadId = -1;
        // The mask limits the update to the folder and the parent link; the child's other fields
        // stay as they are.
        child->updateInfoFields(info,
                                AbstractDownloadPersistentInfo::Destination | AbstractDownloadPersistentInfo::ParentDownloadId,
                                BfumSet);
        return children;
    }
    m_createHelper->setupChildDownloads(first.download, children, true);
    idsToRenew.append(first.downloadsToRenew);
    QList<QSharedPointer<AbstractDownload>> downloads{first.download};
    downloads.append(children);
    return downloads;
}

// The schedule is looked up under the request's id and counts for the whole list. A scheduled
// download loses the auto-start bit even if auto start is allowed; one that is not scheduled also
// gets the keep-stopped bit. Flags of 0x5 thus become 0x1 with a schedule and 0x21 without one,
// when auto start is not allowed.
void AbstractDownloadBuildAndAdd::applyAutoStartChoice(qint64 id, const QList<QSharedPointer<AbstractDownload>>& downloads,
                                                       bool dontAllowAutoStart) const
{
    const bool scheduled = m_scheduleRecordsKeeper && m_scheduleRecordsKeeper->contains(id);
    if (!scheduled && !dontAllowAutoStart)
        return;
    for (const QSharedPointer<AbstractDownload>& d : downloads) {
        updateFlagsOf(d, kBuildAndAddAutoStartFlag, BfumClear);
        if (!scheduled)
            updateFlagsOf(d, kBuildAndAddKeepStoppedFlag, BfumAdd);
    }
}

void AbstractDownloadBuildAndAdd::forgetScheduleOfUnadded(qint64 id) const
{
    // The dialog gives its schedule before the add; a request's id is never
    // a download's once the request has gone without one.
    if (m_scheduleRecordsKeeper && m_scheduleRecordsKeeper->contains(id))
        m_scheduleRecordsKeeper->remove(id);
}

void AbstractDownloadBuildAndAdd::ignoreUnwantedBehErrorAndContinueToBuild(qint64 id)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, [this, id] { ignoreUnwantedBehErrorAndContinueToBuild(id); },
                                  Qt::QueuedConnection);
        return;
    }
    QSharedPointer<AbstractDownload> d;
    QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo;
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end() || it->downloads.isEmpty())
            return;
        // The bit goes into the list's children as well, not only into the download whose build
        // goes on.
        for (DownloadState& entry : it->downloads) {
            if (entry.download)
                updateFlagsOf(entry.download, kBuildAndAddIgnoreUnwantedFlag, BfumAdd);
        }
        d = it->downloads.first().download;
        accInfo = it->downloads.first().accInfo;
    }
    BUILD_AND_ADD_LOG(id) << "ignoring unwanted behavior error";
    // Called with the lock released: a build that ends inside this call reaches handlers that take
    // m_lock, and that lock is not recursive.
    m_finalBuilder->ignoreUnwantedBehErrorAndContinueToBuild(d, accInfo);
}

// Adds the children offered by the first download's source to a copy of the request, which the
// caller writes back. Returns false, leaving the copy unchanged, when nothing is offered. On the
// first load the caller makes the user interface objects, since it may put them off; later
// children get theirs here.
bool AbstractDownloadBuildAndAdd::appendChildrenFromSource(RequestState& request, bool initial)
{
    const QSharedPointer<AbstractDownload> first = request.downloads.first().download;
    if (!first || !m_createHelper)
        return false;
    AbstractError ignored;
    const QList<QSharedPointer<AbstractDownload>> offered = m_createHelper->createDownloadsFromSource(first.data(), ignored);
    if (offered.isEmpty())
        return false;
    for (const QSharedPointer<AbstractDownload>& child : offered) {
        DownloadState entry;
        entry.download = child;
        // Offered children start out excluded, so an add takes only those that were selected
        // through markDownloadAsExcluded().
        entry.markedAsExcluded = true;
        if (!initial)
            prepareDownloadUiObjects(entry);
        request.downloads.append(entry);
    }
    const QSharedPointer<AbstractNewDownloadsSource> source = first->newDownloadsSource();
    request.canRetrieveMoreDownloads = source && source->hasMoreDownloads();
    // Connected at the first load, which is enough for later rounds of the same source. The unique
    // connection keeps a repeated build finish from running the slot twice per signal.
    if (initial && request.canRetrieveMoreDownloads)
        connect(source.data(), &AbstractNewDownloadsSource::finishedRetrievingMoreDownloads, this,
                &AbstractDownloadBuildAndAdd::onFinishedRetrievingMoreDownloads, Qt::UniqueConnection);
    return true;
}

void AbstractDownloadBuildAndAdd::prepareDownloadUiObjects(DownloadState& entry)
{
    if (!entry.download)
        return;
    entry.resourceVersionSelector = entry.download->resourceVersionSelector();
    // The changer and the manager share one copy of the download's record, and m_lock guards it as
    // it guards the requests.
    AbstractDownloadsInfosKeeper::InfoRef ref;
    ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create(entry.download->info());
    ref.lockPtr = m_lock;
    ref.readOnly = false;
    // The user interface drops its last reference in its own thread, while the
    // download may still change the record here through the changer: both
    // objects, and the record with them, end in this thread.
    auto changer = QtThreadAwareDeleter::share(trackQObject(new AloneDownloadInfoChanger(ref, entry.download)));
    auto manager = QtThreadAwareDeleter::share(
        trackQObject(new AbstractDownloadPersistentInfoManager(ref, changer, entry.download->id())));
    entry.infoManager = manager;
    ++m_uiObjectsMade;
}

// Looks for put-off objects in the entries from first up to, but not including, last. A negative
// first counts as 0 and last is cut to the size: with five entries, first 2 and last INT_MAX,
// entries 2, 3 and 4 are looked at.
bool AbstractDownloadBuildAndAdd::hasDeferredUiObjects(qint64 id, int first, int last) const
{
    QReadLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return false;
    const qsizetype end = qMin<qsizetype>(last, it->downloads.size());
    for (qsizetype i = qMax(first, 0); i < end; ++i) {
        if (it->downloads.at(i).uiObjectsDeferred)
            return true;
    }
    return false;
}

// Works in three steps: collect the deferred entries under a read lock, make their objects without
// a lock, store them under a write lock. A caller in another thread blocks until this is done, so
// it must not hold m_lock, which this object's thread needs to finish.
void AbstractDownloadBuildAndAdd::makeDeferredUiObjects(qint64 id, int first, int last)
{
    if (!isInObjectThread()) {
        // An ended engine thread would never answer: the reader gets none.
        if (thread()->isRunning())
            QMetaObject::invokeMethod(this, [this, id, first, last] { makeDeferredUiObjects(id, first, last); },
                                      Qt::BlockingQueuedConnection);
        return;
    }
    QList<std::pair<qsizetype, DownloadState>> made;
    {
        QReadLocker locker(m_lock.data());
        const auto it = m_requests.constFind(id);
        if (it == m_requests.cend())
            return;
        const qsizetype end = qMin<qsizetype>(last, it->downloads.size());
        for (qsizetype i = qMax(first, 0); i < end; ++i) {
            if (it->downloads.at(i).uiObjectsDeferred)
                made.append({i, it->downloads.at(i)});
        }
    }
    for (auto& [index, entry] : made)
        prepareDownloadUiObjects(entry);
    QWriteLocker locker(m_lock.data());
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    for (const auto& [index, entry] : std::as_const(made)) {
        if (index >= it->downloads.size())
            continue;
        // The request may have changed between the locks. Objects are stored only if the entry is
        // still deferred and holds the same download; otherwise the first set made stays, and
        // readers who already have it keep seeing the same manager.
        DownloadState& kept = it->downloads[index];
        if (!kept.uiObjectsDeferred || kept.download != entry.download)
            continue;
        kept.uiObjectsDeferred = false;
        kept.infoManager = entry.infoManager;
        kept.resourceVersionSelector = entry.resourceVersionSelector;
    }
}

// ---- options, selection, tags and more downloads

void AbstractDownloadBuildAndAdd::setDownloadOption(qint64 id, int index, quint64 option, QVariant value)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, "setDownloadOption", Qt::QueuedConnection, Q_ARG(qint64, id),
                                  Q_ARG(int, index), Q_ARG(quint64, option), Q_ARG(QVariant, value));
        return;
    }
    if (index < 0)
        return;
    QSharedPointer<AbstractDownload> d;
    {
        QWriteLocker locker(m_lock.data());
        const DownloadState* entry = entryNoLock(id, index);
        if (!entry)
            return;
        d = entry->download;
    }
    // Called after the lock is released; the shared pointer keeps the download alive even if its
    // request has gone.
    if (d)
        d->setOption(option, value);
}

void AbstractDownloadBuildAndAdd::markDownloadAsExcluded(qint64 id, int index, bool mark)
{
    // Entry 0 is the single download or the list's parent, and neither can be excluded.
    if (index < 1)
        return;
    QWriteLocker locker(m_lock.data());
    const auto it = m_requests.find(id);
    if (it != m_requests.end() && index < it->downloads.size())
        it->downloads[index].markedAsExcluded = mark;
}

bool AbstractDownloadBuildAndAdd::isDownloadMarkedAsExcluded(qint64 id, int index) const
{
    QWriteLocker locker(m_lock.data());
    const DownloadState* entry = entryNoLock(id, index);
    return entry && entry->markedAsExcluded;
}

int AbstractDownloadBuildAndAdd::tagId(qint64 id) const
{
    QWriteLocker locker(m_lock.data());
    // The tag is kept in the first entry and stands for the whole request. An unknown id gives 0,
    // the same value a build stores when there are no post-build logics.
    const DownloadState* entry = entryNoLock(id, 0);
    return entry ? entry->tagId : 0;
}

bool AbstractDownloadBuildAndAdd::canRetrieveMoreDownloads(qint64 id) const
{
    QWriteLocker locker(m_lock.data());
    const auto it = m_requests.constFind(id);
    return it != m_requests.cend() && it->canRetrieveMoreDownloads;
}

void AbstractDownloadBuildAndAdd::retrieveMoreDownloads(qint64 id)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, "retrieveMoreDownloads", Qt::QueuedConnection, Q_ARG(qint64, id));
        return;
    }
    // The source is fetched under the lock but called without it: it may answer inside the call,
    // and onFinishedRetrievingMoreDownloads() takes the same lock.
    QSharedPointer<AbstractNewDownloadsSource> source;
    {
        QWriteLocker locker(m_lock.data());
        const DownloadState* entry = entryNoLock(id, 0);
        if (!entry || !entry->download)
            return;
        source = entry->download->newDownloadsSource();
    }
    if (!source)
        return;
    BUILD_AND_ADD_LOG(id) << "retrieving more downloads...";
    source->retrieveMoreDownloads();
}

void AbstractDownloadBuildAndAdd::onFinishedRetrievingMoreDownloads()
{
    // Valid only in a slot run by a signal. The pointer is compared and not followed, so the type
    // of the sender does not matter.
    const QObject* source = sender();
    qint64 id = 0;
    bool found = false;
    RequestState copy;
    {
        QWriteLocker locker(m_lock.data());
        // The signal carries no request id, so the request is found by the source that its first
        // download holds.
        for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
            if (it->downloads.isEmpty() || !it->downloads.first().download)
                continue;
            if (it->downloads.first().download->newDownloadsSource().data() == source) {
                id = it.key();
                copy = it.value();
                found = true;
            }
        }
    }
    if (!found)
        return; // the request was added or aborted meanwhile
    // Works on the copy, because the source is asked and the user interface objects are made
    // outside m_lock.
    if (appendChildrenFromSource(copy, false)) {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end())
            return;
        // Choices the user made meanwhile stay; the new children are appended.
        const qsizetype known = it->downloads.size();
        // Only entries beyond those in the map are taken over: with four there and seven in the
        // copy, entries 4, 5 and 6 are appended, and the exclusion marks of 0 to 3 stay as the map
        // has them.
        for (qsizetype i = known; i < copy.downloads.size(); ++i)
            it->downloads.append(copy.downloads.at(i));
        it->canRetrieveMoreDownloads = copy.canRetrieveMoreDownloads;
    }
    // Also emitted when the source offered nothing new, so a waiting listener learns that the
    // retrieval has ended.
    emit finishedRetrievingMoreDownloads(id);
}

void AbstractDownloadBuildAndAdd::onAutomaticallyAssignedTagIdChanged(qint64 id, int newTagId)
{
    {
        QWriteLocker locker(m_lock.data());
        const auto it = m_requests.find(id);
        if (it == m_requests.end() || it->downloads.isEmpty())
            return;
        it->downloads.first().tagId = newTagId;
    }
    // Emitted after the lock is released, since a slot that reads the new tag through tagId()
    // takes m_lock again.
    emit tagIdChanged(id);
}
