/*
 * Runs a download through a query and decides from the outcome which download object is handed
 * back. build() puts a record into a table keyed by id; after that, signals drive the work:
 * running(false) from the download, a granted query slot, or an answer from the credentials or
 * certificate manager. Success can pass the id to another module or to a row of candidates,
 * failure to a translated URL or the next candidate. Replacements share the id, so a record must
 * leave the table before its successor is built. The closing signal is sent last, after the record
 * is gone.
 */
#include "inet/qt/download/abstractfinaldownloadbuilder.h"

#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadsourcerefusal.h"
#include "inet/qt/download/abstractdownloadsqueryslots.h"
#include "inet/qt/download/abstractdownloadtuner.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "inet/qt/download/mediatypeofcontenttype.h"
#include "inet/qt/download/qtconnectionsmap.h"
#include "qtapplogstream.h"

#include <QPointer>
#include <QThread>

namespace {

constexpr quint64 kBuildFinalFlag = 0x1;
constexpr quint64 kBuildAutoStartFlag = 0x4;
constexpr quint64 kBuildKeepStoppedFlag = 0x20;
// Set by finishBuild once an unwanted page was accepted; completeChain then skips the page check
// for that record.
constexpr quint64 kBuildUnwantedAcceptedFlag = 0x10000000;
// One byte under 3 MiB: a page that small where a file was expected is suspect.
constexpr qint64 kUnwantedPageMaxSize = 0x2FFFFF;

QSharedPointer<CreatingDownloadAccompanyingInfo> freshAccInfo()
{
    return QSharedPointer<CreatingDownloadAccompanyingInfo>::create();
}

} // namespace

// One attempt with one download object; a candidate or replacement gets its own record under the
// same id. The two registered marks note what this build must undo, so a registration that existed
// before is left alone.
struct AbstractFinalDownloadBuilder::BuildRecord
{
    QSharedPointer<AbstractDownload> download;
    QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo;
    bool authRegistered = false;
    bool sslRegistered = false;
    bool aborted = false;
    AbstractDownloadAbortReason abortReason = AbortedByUnknown;
    // True only between a query that failed on a credentials or certificate question and the
    // answer to it.
    bool waitingForErrorRequest = false;
    // A query slot was asked for this record's download and not given back.
    bool querySlot = false;
    // Modules still to be tried on this source, taken from the front; filled once the source's own
    // query has succeeded.
    QStringList candidateModuleUids;
    // The record whose download this one's was created from; null at the chain root.
    BuildRecordPtr source;
};

AbstractFinalDownloadBuilder::AbstractFinalDownloadBuilder(
    QSharedPointer<AbstractDownloadsModulesTools> modulesTools, QSharedPointer<AbstractDownloadsAuthManager> authManager,
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> sslErrorsManager,
    QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator, QObject* parent)
    : QObject(parent), m_modulesTools(std::move(modulesTools)), m_authManager(std::move(authManager)),
      m_sslErrorsManager(std::move(sslErrorsManager)), m_urlTranslator(std::move(urlTranslator))
{
    // Both managers report to the same slot, which finds out from the record whether a build is
    // waiting for the answer.
    if (m_authManager)
        connect(m_authManager.data(), &AbstractDownloadsAuthManager::authProcessed, this,
                &AbstractFinalDownloadBuilder::onDownloadErrRequestProcessed);
    if (m_sslErrorsManager)
        connect(m_sslErrorsManager.data(), &AbstractDownloadsIgnoreSslCertsErrorsManager::ignoreErrorsRequestProcessed,
                this, &AbstractFinalDownloadBuilder::onDownloadErrRequestProcessed);
}

// Builds cut off here get no closing signal; only their registrations and query slots are given
// back.
AbstractFinalDownloadBuilder::~AbstractFinalDownloadBuilder()
{
    // takeRecord erases from m_records, so the loop walks a copy.
    const auto records = m_records;
    for (const BuildRecordPtr& r : records) {
        disconnect(r->download.data(), nullptr, this, nullptr);
        takeRecord(r);
    }
}

void AbstractFinalDownloadBuilder::setPreBuildTuner(QSharedPointer<AbstractDownloadPersistentInfoTuner> tuner)
{
    m_preBuildTuner = std::move(tuner);
}

void AbstractFinalDownloadBuilder::setPostBuildTuner(QSharedPointer<AbstractDownloadPersistentInfoTuner> tuner)
{
    m_postBuildTuner = std::move(tuner);
}

void AbstractFinalDownloadBuilder::setOptionsTuner(QSharedPointer<AbstractDownloadTuner> tuner)
{
    m_optionsTuner = std::move(tuner);
}

// Read when a chain completes, so a change also reaches builds already under way.
void AbstractFinalDownloadBuilder::setDetectUnwantedBehavior(bool detect)
{
    m_detectUnwantedBehavior = detect;
}

// Read as each query starts, so a retry after an answer from the user follows the current setting.
void AbstractFinalDownloadBuilder::setQueryMinimalMode(bool minimal)
{
    m_queryMinimalMode = minimal;
}

void AbstractFinalDownloadBuilder::setQuerySlots(QWeakPointer<AbstractDownloadsQuerySlots> querySlots)
{
    m_querySlots = std::move(querySlots);
}

// Stays true while a build waits for a query slot or for the user's answer, and turns false before
// the closing signal is sent.
bool AbstractFinalDownloadBuilder::isBuilding(qint64 id) const
{
    return m_records.contains(id);
}

void AbstractFinalDownloadBuilder::keepAuthManagerRegistration(qint64 id)
{
    // With the mark cleared, takeRecord skips the unregistering. This works only while the record
    // is in the table, so the call must come before the build ends.
    if (const BuildRecordPtr r = m_records.value(id))
        r->authRegistered = false;
}

// All conditions must hold: the record belongs to downloadsweb, it has exactly one file, and that
// file is text/html of at most 3145727 bytes. A file of 3145728 bytes passes whatever its type.
AbstractError AbstractFinalDownloadBuilder::unwantedPageError(const AbstractDownloadPersistentInfo& info)
{
    if (info.moduleUid != QLatin1String("downloadsweb") || info.files.size() != 1)
        return {};
    const AbstractDownloadFileInfo& file = info.files.first();
    if (file.size > kUnwantedPageMaxSize)
        return {};
    // Compared with its case: "TEXT/HTML" is not taken for a page.
    if (mediaTypeOfContentType(file.details->contentType) != QLatin1String("text/html"))
        return {};
    return AbstractError(5, "AbstractDownloadError", OMX_SOURCE);
}

void AbstractFinalDownloadBuilder::build(QSharedPointer<AbstractDownload> d,
                                         QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo)
{
    if (!d || m_records.contains(d->id()))
        return;
    auto r = BuildRecordPtr::create();
    r->download = std::move(d);
    r->accInfo = std::move(accInfo);
    startBuild(r);
}

void AbstractFinalDownloadBuilder::startBuild(const BuildRecordPtr& r)
{
    AbstractDownload* d = r->download.data();
    const qint64 id = d->id();
    OMX_LOG_DEFAULT << logHeader(id) << "building...";
    if (m_authManager && !m_authManager->isDownloadRegistered(d)) {
        m_authManager->registerDownload(d, true);
        r->authRegistered = true;
    }
    if (m_sslErrorsManager && !m_sslErrorsManager->isDownloadRegistered(d)) {
        m_sslErrorsManager->registerDownload(d, true);
        r->sslRegistered = true;
    }
    // In the table before the query starts, because the end of the query is matched to its record
    // by id.
    m_records.insert(id, r);

    if (m_preBuildTuner) {
        // The tuner works on a copy, which is written back only when it reports a change.
        AbstractDownloadPersistentInfo info = d->info();
        if (m_preBuildTuner->tune(id, info, r->accInfo))
            OMX_ASSERT(r->download->setInfo(info));
    }
    if (m_optionsTuner)
        m_optionsTuner->tune(d, r->accInfo);
    sendQuery(r);
}

void AbstractFinalDownloadBuilder::sendQuery(const BuildRecordPtr& r)
{
    const auto querySlots = m_querySlots.toStrongRef();
    const QtHostAndPort server = serverFromUrl(r->download->info().source.url);
    // Local files and magnet links reach no server of their own.
    if (!querySlots || server.host.isEmpty()) {
        runQuery(r);
        return;
    }
    releaseQuerySlot(r);
    // Set before the request, so that a grant given from within requestQuerySlot already finds it.
    r->querySlot = true;
    const QPointer<AbstractFinalDownloadBuilder> self(this);
    // Weak, so that a waiting request does not keep the record alive. A late grant is dropped when
    // the record was aborted, gave its slot back or is no longer the one in the table.
    const QWeakPointer<BuildRecord> weak = r;
    querySlots->requestQuerySlot(r->download->id(), server, [self, weak] {
        const BuildRecordPtr record = weak.toStrongRef();
        if (!self || !record || !record->querySlot || record->aborted)
            return;
        if (self->m_records.value(record->download->id()) == record)
            self->runQuery(record);
    });
}

void AbstractFinalDownloadBuilder::runQuery(const BuildRecordPtr& r)
{
    // Connected anew for each query, since onDownloadRunning disconnects when a query ends.
    connect(r->download.data(), &AbstractDownload::running, this, &AbstractFinalDownloadBuilder::onDownloadRunning);
    // A candidate's query is what tells whether it can take the source at all:
    // a minimal one would accept a resource it never looked at.
    const bool minimal = m_queryMinimalMode && !r->source;
    r->download->doCommand(minimal ? AdcQueryInfo2 : AdcQueryInfo);
}

void AbstractFinalDownloadBuilder::releaseQuerySlot(const BuildRecordPtr& r)
{
    if (!r->querySlot)
        return;
    // Cleared first, so a repeated call does not give the slot back twice.
    r->querySlot = false;
    if (const auto querySlots = m_querySlots.toStrongRef())
        querySlots->releaseQuerySlot(r->download->id());
}

// A second call for the same record finds its marks cleared and changes nothing. completeChain
// relies on this, as its record has often been taken already.
void AbstractFinalDownloadBuilder::takeRecord(const BuildRecordPtr& r)
{
    AbstractDownload* d = r->download.data();
    const auto it = m_records.find(d->id());
    // A candidate may hold this id by now; its entry must stay.
    if (it != m_records.end() && it.value() == r)
        m_records.erase(it);
    if (r->authRegistered && m_authManager)
        m_authManager->registerDownload(d, false);
    if (r->sslRegistered && m_sslErrorsManager)
        m_sslErrorsManager->registerDownload(d, false);
    r->authRegistered = false;
    r->sslRegistered = false;
    releaseQuerySlot(r);
}

void AbstractFinalDownloadBuilder::onDownloadRunning(bool running)
{
    if (running)
        return;
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (!d)
        return;
    // Makes the connection last for one query; otherwise a retry would add a second one and run
    // this slot twice.
    disconnect(d, nullptr, this, nullptr);
    const BuildRecordPtr r = m_records.value(d->id());
    if (!r || r->download.data() != d)
        return;
    // The query's connection is closed: a question to the user holds no slot.
    releaseQuerySlot(r);
    if (r->aborted) {
        completeAbort(r);
        return;
    }

    const AbstractError error = d->lastError();
    if (!error.isError()) {
        // Must come before the takeover and the candidates: build() ignores an id that is still in
        // the table.
        takeRecord(r);
        // A candidate that succeeds ends the search; it is neither taken over nor given candidates
        // of its own.
        if (r->source) {
            completeChain(r);
            return;
        }
        if (tryTakeover(r))
            return;
        r->candidateModuleUids = m_modulesTools->possibleModulesForSource(d);
        if (!tryNextCandidate(r))
            completeChain(r);
        return;
    }
    // This error ends the build at once, with no wait for an answer, no translated URL and no
    // further candidate.
    if (error.category == "AbstractDownloadError" && error.code == 7) {
        failBuild(r, error);
        return;
    }
    if ((m_authManager && (m_authManager->isWaitingForAuth(d) || m_authManager->hasPendingRequest(d)))
        || (m_sslErrorsManager
            && (m_sslErrorsManager->isWaitingForAnswer(d) || m_sslErrorsManager->hasPendingRequest(d)))) {
        // The record stays in the table, and onDownloadErrRequestProcessed resumes the build from
        // here.
        r->waitingForErrorRequest = true;
        return;
    }
    if (tryTranslatedUrl(r))
        return;
    if (r->source) {
        // The source was this candidate's kind: its error tells the user more than the source would.
        if (isSourceRecognised(d)) {
            OMX_LOG_DEFAULT << logHeader(d->id()) << "the candidate failed on a source of its own kind";
            failBuild(r, error);
            return;
        }
        // The candidate is dropped and the search goes on with its source. With candidates A and
        // B, a failing A leads to B; if B fails too, the source's own download is the result.
        takeRecord(r);
        if (!tryNextCandidate(r->source))
            completeChain(r->source);
        return;
    }
    failBuild(r, error);
}

void AbstractFinalDownloadBuilder::onDownloadErrRequestProcessed(const AbstractDownload* d, bool retryDownload)
{
    if (!d)
        return;
    const BuildRecordPtr r = m_records.value(d->id());
    // Only a build that waits for this answer; a retry of a running query would send it twice.
    if (!r || r->download.data() != d || !r->waitingForErrorRequest)
        return;
    // Cleared before going on, so a second answer for the same query is ignored.
    r->waitingForErrorRequest = false;
    if (retryDownload)
        sendQuery(r);
    else
        failBuild(r, r->download->lastError());
}

QSharedPointer<AbstractDownload> AbstractFinalDownloadBuilder::createReplacement(const QSharedPointer<AbstractDownload>& d,
                                                                                 const QString& moduleUid) const
{
    // deleteLater, because the last pointer may be dropped while the object is still emitting the
    // signal that led here.
    return QSharedPointer<AbstractDownload>(m_modulesTools->createDownload(d->id(), moduleUid, d->parent()).release(),
                                            &QObject::deleteLater);
}

// The new object goes through build() as a root of its own, so it is queried again and may itself
// be taken over or get candidates. False leaves r's download in play.
bool AbstractFinalDownloadBuilder::tryTakeover(const BuildRecordPtr& r)
{
    const QString uid = m_modulesTools->moduleForSource(r->download.data());
    if (uid.isEmpty())
        return false;
    const QSharedPointer<AbstractDownload> d2 = createReplacement(r->download, uid);
    if (!d2 || !d2->setupBySourceDownload(r->download))
        return false;
    const AbstractDownloadPersistentInfo& info = r->download->info();
    if (d2->info().uuid != info.uuid)
        OMX_ASSERT(d2->updateInfoFields(info, AbstractDownloadPersistentInfo::Uuid, BfumSet));
    d2->setInteractive(r->download->interactive());
    build(d2, freshAccInfo());
    return true;
}

// Starts the first remaining module that can set itself up from the source, and returns before its
// query has ended. False means that the list is used up.
bool AbstractFinalDownloadBuilder::tryNextCandidate(const BuildRecordPtr& r)
{
    while (!r->candidateModuleUids.isEmpty()) {
        const QString uid = r->candidateModuleUids.takeFirst();
        const QSharedPointer<AbstractDownload> d2 = createReplacement(r->download, uid);
        if (!d2 || !d2->setupBySourceDownload(r->download))
            continue;
        auto candidate = BuildRecordPtr::create();
        candidate->download = d2;
        candidate->accInfo = freshAccInfo();
        // Keeps the source record alive, as it is no longer in the table while its candidates run.
        candidate->source = r;
        d2->setInteractive(r->download->interactive());
        startBuild(candidate);
        return true;
    }
    return false;
}

// Returns true once a build for the translated URL has taken over the id. On false nothing was
// replaced, and the caller goes on with the original error.
bool AbstractFinalDownloadBuilder::tryTranslatedUrl(const BuildRecordPtr& r)
{
    const QSharedPointer<AbstractDownload>& d = r->download;
    const AbstractError error = d->lastError();
    if (!m_urlTranslator || error.category != "QtNetworkError" || error.code != 301)
        return false;
    const QUrl link = d->info().alternativeSource->url;
    if (!link.isValid())
        return false;
    const QUrl translated = m_urlTranslator->translate(link);
    if (!translated.isValid())
        return false;
    const qint64 id = d->id();
    // If A leads to B, the set holds A and B; a link from B that translates to A is then refused.
    // The set outlives the single records and is dropped by endOfId.
    QSet<QUrl>& tried = m_triedUrls[id];
    tried.insert(d->info().source.url);
    if (tried.contains(translated)) {
        OMX_LOG_DEFAULT << logHeader(id) << "the link leads back to a URL already tried";
        return false;
    }
    QUrl rewritten;
    const QStringList uids = m_modulesTools->modulesForUrl(translated, rewritten);
    if (uids.isEmpty())
        return false;
    const QSharedPointer<AbstractDownload> d2 = createReplacement(d, uids.first());
    if (!d2)
        return false;
    tried.insert(translated);
    takeRecord(r);
    d2->setInteractive(d->interactive());
    AbstractDownloadPersistentInfo info = d->info();
    // The link has been followed, so it is cleared and cannot be translated again from the new
    // record.
    info.alternativeSource = AbstractDownloadSourceInfo();
    info.source.setUrl(translated);
    OMX_ASSERT(d2->setInfo(info));
    build(d2, freshAccInfo());
    return true;
}

// Ends the build with r's download: the source itself, or the candidate that succeeded.
void AbstractFinalDownloadBuilder::completeChain(const BuildRecordPtr& r)
{
    takeRecord(r);
    const AbstractDownloadPersistentInfo& info = r->download->info();
    if (m_detectUnwantedBehavior && !(info.flags & kBuildUnwantedAcceptedFlag)) {
        const AbstractError error = unwantedPageError(info);
        if (error.isError()) {
            OMX_LOG_DEFAULT << logHeader(r->download->id()) << "failed";
            endOfId(r->download->id());
            emit failed(r->download, r->accInfo, error);
            return;
        }
    }
    // The wish to stay stopped is read from the record the chain began with, not from the
    // candidate's.
    BuildRecordPtr root = r;
    while (root->source)
        root = root->source;
    const bool keepStopped = root->download->info().flags & kBuildKeepStoppedFlag;
    finishBuild(r->download, r->accInfo, false, keepStopped);
}

void AbstractFinalDownloadBuilder::finishBuild(const QSharedPointer<AbstractDownload>& d,
                                               QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                               bool ignoredUnwanted, bool keepStopped)
{
    AbstractDownloadPersistentInfo info = d->info();
    info.flags |= kBuildFinalFlag;
    // For example, flags 0x5 become 0x21: the auto-start bit 0x4 goes and the keep-stopped bit
    // 0x20 is set.
    if (keepStopped)
        info.flags = (info.flags & ~kBuildAutoStartFlag) | kBuildKeepStoppedFlag;
    if (ignoredUnwanted)
        info.flags |= kBuildUnwantedAcceptedFlag;
    if (m_postBuildTuner)
        m_postBuildTuner->tune(d->id(), info, accInfo);
    // Written back whatever the tuner returned, because the flags above have changed. The options
    // tuner comes after it and so sees the final record.
    OMX_ASSERT(d->setInfo(info));
    if (m_optionsTuner)
        m_optionsTuner->tune(d.data(), accInfo);
    OMX_LOG_DEFAULT << logHeader(d->id()) << "finished";
    endOfId(d->id());
    emit finished(d, accInfo);
}

// A second abort is ignored, so the first reason is the one reported.
void AbstractFinalDownloadBuilder::abort(qint64 id, AbstractDownloadAbortReason reason)
{
    const BuildRecordPtr r = m_records.value(id);
    if (!r || r->aborted)
        return;
    OMX_LOG_DEFAULT << logHeader(id) << "aborting...";
    r->aborted = true;
    r->abortReason = reason;
    // A running query is stopped first, and onDownloadRunning completes the abort. A build waiting
    // for a slot or an answer has no such signal to come and is completed here.
    if (r->download->isRunning())
        r->download->doCommand(AdcStop);
    else
        completeAbort(r);
}

void AbstractFinalDownloadBuilder::completeAbort(const BuildRecordPtr& r)
{
    takeRecord(r);
    const qint64 id = r->download->id();
    OMX_LOG_DEFAULT << logHeader(id) << "aborted";
    endOfId(id);
    emit aborted(id, r->abortReason);
}

void AbstractFinalDownloadBuilder::failBuild(const BuildRecordPtr& r, const AbstractError& error)
{
    takeRecord(r);
    const qint64 id = r->download->id();
    OMX_LOG_DEFAULT << logHeader(id) << "failed";
    endOfId(id);
    emit failed(r->download, r->accInfo, error);
}

void AbstractFinalDownloadBuilder::ignoreUnwantedBehErrorAndContinueToBuild(
    QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo)
{
    // Called from another thread, it posts itself to the builder's own thread; the lambda's copies
    // keep both objects alive until then.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, d, accInfo] { ignoreUnwantedBehErrorAndContinueToBuild(d, accInfo); }, Qt::QueuedConnection);
        return;
    }
    // Needs no record, as the failed build has already given it up. Passing false for keepStopped
    // leaves the stop and auto-start bits as they are.
    if (d)
        finishBuild(d, accInfo, true, false);
}

// Call it after takeRecord: while the id is in the table, its tried URLs are still needed and are
// kept.
void AbstractFinalDownloadBuilder::endOfId(qint64 id)
{
    if (!m_records.contains(id))
        m_triedUrls.remove(id);
}

QString AbstractFinalDownloadBuilder::logHeader(qint64 id) const
{
    return QStringLiteral("[AbstractFinalDownloadBuilder #%1]: ").arg(id);
}
