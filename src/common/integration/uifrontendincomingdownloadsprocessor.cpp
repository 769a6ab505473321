/*
 * Takes in download requests and tells each sender, by job id, what became of its job. process()
 * refuses malformed requests, passes links meant for the program to the URL handler, and sends the
 * rest to the requests keeper for the user or, when silent, to the builder. The builder's signals
 * then move a silent job from m_requests to m_addedWhileBuilding and, if a retry may follow, to
 * m_awaitingRetry. Each stage removes its entry before answering, so a repeated signal finds
 * nothing and finished is not sent twice.
 */
#include "uifrontendincomingdownloadsprocessor.h"

#include <QTimer>
#include <algorithm>

#include "app/qt/qtqobjectstracker.h"
#include "appabstracterrortostring.h"
#include "appsystemdefaultuseragentmanager.h"
#include "appsystemdefaultwebbrowsermanager.h"
#include "appurlcallhandler.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "qtapplogstream.h"
#include "settings/abstractuidownloadsautoretrymanager.h"

namespace {
// Only requests with this source may change the browser and user agent defaults, see
// applyBrowserHints().
constexpr int SourceWebBrowser = 1;

// Released through deleteLater, so the object outlives the signal handler that drops its last
// reference and is deleted from the event loop.
QSharedPointer<AbstractUiNewDownloadsRequest> makeRequest(const AbstractNewDownloadsRequestJob& job)
{
    return QSharedPointer<AbstractUiNewDownloadsRequest>(trackQObject(new AbstractUiNewDownloadsRequest(job)),
                                                         &QObject::deleteLater);
}
} // namespace

// A null idCounter is replaced by a private one starting at 1. Without a builder no signal is
// connected. The error converter exists from the start, so the answering methods use it unchecked.
UiFrontendIncomingDownloadsProcessor::UiFrontendIncomingDownloadsProcessor(
    QSharedPointer<IdCounter> idCounter, QSharedPointer<AbstractNewDownloadsRequestsKeeper> requestsKeeper,
    QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd, QSharedPointer<AppUrlCallHandler> urlCallProcessor,
    QSharedPointer<AppSystemDefaultUserAgentManager> userAgentManager,
    QSharedPointer<AppSystemDefaultWebBrowserManager> webBrowserManager, QObject* parent)
    : AbstractIncomingDownloadsProcessor(parent),
      m_idCounter(idCounter ? std::move(idCounter) : QSharedPointer<IdCounter>::create(1)),
      m_requestsKeeper(std::move(requestsKeeper)), m_buildAndAdd(std::move(buildAndAdd)),
      m_urlCallProcessor(std::move(urlCallProcessor)), m_userAgentManager(std::move(userAgentManager)),
      m_webBrowserManager(std::move(webBrowserManager)),
      m_errorToString(QSharedPointer<AppAbstractErrorToString>::create())
{
    if (!m_buildAndAdd)
        return;
    auto* b = m_buildAndAdd.data();
    connect(b, &AbstractUiDownloadBuildAndAdd::added, this, &UiFrontendIncomingDownloadsProcessor::onDownloadAdded);
    connect(b, &AbstractUiDownloadBuildAndAdd::addedBuildEnded, this,
            &UiFrontendIncomingDownloadsProcessor::onAddedBuildEnded);
    connect(b, &AbstractUiDownloadBuildAndAdd::aborted, this,
            &UiFrontendIncomingDownloadsProcessor::onDownloadAborted);
    connect(b, &AbstractUiDownloadBuildAndAdd::failed_nonQml, this,
            &UiFrontendIncomingDownloadsProcessor::onDownloadFailed);
    connect(b, &AbstractUiDownloadBuildAndAdd::acceptableUrl, this,
            &UiFrontendIncomingDownloadsProcessor::onAcceptableUrl);
}

UiFrontendIncomingDownloadsProcessor::~UiFrontendIncomingDownloadsProcessor() = default;

// All bookkeeping here is keyed by job id, so ids must come from the one shared counter.
AbstractNewDownloadsRequestJob UiFrontendIncomingDownloadsProcessor::createJob()
{
    return makeNewDownloadsRequestJob(*m_idCounter);
}

// Read once in process(), so a change affects later jobs only.
void UiFrontendIncomingDownloadsProcessor::setSilentMode(bool silent)
{
    m_silentMode = silent;
}

void UiFrontendIncomingDownloadsProcessor::setErrorToString(QSharedPointer<QtAbstractErrorToString> converter)
{
    // Null is ignored, which keeps the converter usable without checks.
    if (converter)
        m_errorToString = std::move(converter);
}

void UiFrontendIncomingDownloadsProcessor::setAutoRetry(QSharedPointer<AbstractUiDownloadsAutoRetryManager> autoRetry)
{
    // Cuts all connections from the old manager, whose changes would otherwise still settle jobs
    // here.
    if (m_autoRetry)
        disconnect(m_autoRetry.data(), nullptr, this, nullptr);
    m_autoRetry = std::move(autoRetry);
    // Jobs already waiting are not lost without a manager: their timer settles them as failed.
    if (!m_autoRetry)
        return;
    connect(m_autoRetry.data(), &AbstractUiDownloadsAutoRetryManager::downloadsIdsChanged, this, [this] {
        // The keys are copied first because settleRetry() erases entries during the loop.
        const QList<qint64> ids = m_awaitingRetry.keys();
        for (qint64 id : ids)
            settleRetry(id, false);
    });
}

void UiFrontendIncomingDownloadsProcessor::process(AbstractNewDownloadsRequestJob job)
{
    // A request that came in malformed (another process's) would open an
    // empty dialog or build nothing: its sender is told it failed.
    const auto& downloads = job.request.downloads;
    // Null entries are refused as well, so the code further down may rely on every listed download
    // being there.
    if (downloads.isEmpty() || std::any_of(downloads.cbegin(), downloads.cend(), [](const auto& d) { return !d; })) {
        OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: WARNING: job " << job.id
                        << " dropped: its request names no download";
        emit finished(job.id, false, false, AbstractDownloadAbortReason(0), tr("The request names no download."),
                      (job.request.flags & AbstractNewDownloadsRequest::Silent) != 0);
        return;
    }
    // Comes before the hints and the bookkeeping, so such a call changes no defaults and leaves no
    // entry behind.
    if (handledAsUrlCall(job))
        return;
    const AbstractNewDownloadsRequest& request = job.request;
    applyBrowserHints(request);

    // Stays null when the user is to be asked. The null is stored in m_requests too, where
    // takeEntry() reads it as "not silent".
    QSharedPointer<AbstractUiNewDownloadsRequest> uiRequest;
    // The request's own Silent flag wins even over AlwaysAsk, while AlwaysAsk wins over the
    // program's silent mode.
    if (request.flags & AbstractNewDownloadsRequest::Silent) {
        uiRequest = makeRequest(job);
    } else if (m_silentMode && !(request.flags & AbstractNewDownloadsRequest::AlwaysAsk)) {
        AbstractNewDownloadsRequestJob silentJob = job;
        // Set in the copy that the UI request carries, because takeEntry() later asks that job
        // whether it is silent.
        silentJob.request.flags |= AbstractNewDownloadsRequest::Silent;
        uiRequest = makeRequest(silentJob);
    }
    // Entered before anything is handed on: the builder's signals for an id not listed here are
    // ignored.
    m_requests.insert(job.id, uiRequest);
    // Noted separately, as the request is gone from m_requests by the time onAddedBuildEnded()
    // needs to know.
    if (request.downloads.size() > 1)
        m_batchJobs.insert(job.id);
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: job " << job.id << ", "
                    << request.downloads.size() << " downloads, " << (uiRequest ? "silent" : "asking the user");

    if (!uiRequest) {
        if (m_requestsKeeper)
            m_requestsKeeper->addRequest(job);
        // The sender is told at once, since the user may take any time. The entry stays, so
        // finished can still follow.
        emit handedOn(job.id);
        return;
    }
    // Zero or less turns this notice off. The time starts before the URL check, so a slow check
    // counts too.
    if (m_silentAnswerWithinMs > 0)
        QTimer::singleShot(m_silentAnswerWithinMs, this, [this, id = job.id] { onSilentAnswerDue(id); });
    // A preferred type needs the list of modules that accept the URL, so building waits for
    // onAcceptableUrl(). Single downloads only: the module is set for index 0.
    if (request.preferredDownloadType != 0 && request.downloads.size() == 1 && request.downloads.first() &&
        m_buildAndAdd) {
        const QString text = request.downloads.first()->source.url.toString(QUrl::FullyEncoded);
        // Keyed by the same text that comes back with the answer. It holds a list because several
        // jobs may ask about one URL before the first answer.
        m_waitingForUrlCheck[text].append(job.id);
        m_buildAndAdd->checkIfAcceptableUrl(text);
        return;
    }
    build(uiRequest, job.id);
}

// Returns true when the job is fully dealt with and process() must stop. A request with several
// downloads is never taken as a call.
bool UiFrontendIncomingDownloadsProcessor::handledAsUrlCall(const AbstractNewDownloadsRequestJob& job)
{
    const auto& downloads = job.request.downloads;
    if (!m_urlCallProcessor || downloads.size() != 1 || !downloads.first())
        return false;
    const QUrl url = downloads.first()->source.url;
    if (!m_urlCallProcessor->canProcess(url))
        return false;
    // The link may carry a password: it is neither logged nor reported.
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: job " << job.id << " is a call of the program";
    m_urlCallProcessor->process(url);
    emit handedOn(job.id);
    return true;
}

void UiFrontendIncomingDownloadsProcessor::applyBrowserHints(const AbstractNewDownloadsRequest& request)
{
    if (request.source != SourceWebBrowser)
        return;
    // -1 means that the request names no browser.
    if (request.sourceWebBrowser != -1 && m_webBrowserManager)
        m_webBrowserManager->setBrowser(request.sourceWebBrowser);
    // The first download speaks for the whole request; an empty user agent leaves the default as
    // it is.
    if (!request.downloads.isEmpty() && request.downloads.first() && !request.downloads.first()->rarelySet->userAgent.isEmpty() &&
        m_userAgentManager)
        m_userAgentManager->setUserAgent(request.downloads.first()->rarelySet->userAgent);
}

void UiFrontendIncomingDownloadsProcessor::build(const QSharedPointer<AbstractUiNewDownloadsRequest>& request,
                                                 qint64 id)
{
    if (!m_buildAndAdd)
        return;
    // The builder gets a bare pointer; the entry in m_requests owns the request until takeEntry()
    // removes it.
    m_buildAndAdd->createAndAdd(request.data(), id, false);
}

void UiFrontendIncomingDownloadsProcessor::onAcceptableUrl(QString text, bool, QStringList modulesUids, QStringList,
                                                           QList<int> downloadsTypes)
{
    // Taking the list serves all jobs waiting for this URL at once, and a second answer for it
    // finds none.
    const QList<qint64> ids = m_waitingForUrlCheck.take(text);
    for (qint64 id : ids) {
        const QSharedPointer<AbstractUiNewDownloadsRequest> request = m_requests.value(id);
        // The job may have ended while the check ran.
        if (!request)
            continue;
        const int preferred = request->job().request.preferredDownloadType;
        // The two lists run in parallel; the shorter one sets the limit in case they differ.
        const qsizetype n = qMin(downloadsTypes.size(), modulesUids.size());
        for (qsizetype j = 0; j < n; ++j) {
            // Types are bit masks and the first match wins. With preferred 2 and types 1 and 6, 1
            // & 2 is 0 and 6 & 2 is 2, so the second module is taken. Without a match the job is
            // built with no module set.
            if (downloadsTypes.at(j) & preferred) {
                request->setDownloadModuleUid(0, modulesUids.at(j));
                break;
            }
        }
        build(request, id);
    }
}

void UiFrontendIncomingDownloadsProcessor::onSilentAnswerDue(qint64 id)
{
    // Silent only if the job has ended or already waits for its retry, which has a time limit of
    // its own.
    if (!m_requests.contains(id) && !m_addedWhileBuilding.contains(id))
        return;
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: job " << id
                    << " still waits for its server or its user; its sender is told it was handed on";
    // No entry is removed, so the sender still gets finished when the job ends.
    emit handedOn(id);
}

// Removes the job and says whether it was there; isSilent is written only then. The flag is read
// before the erase, which may release the request.
bool UiFrontendIncomingDownloadsProcessor::takeEntry(qint64 id, bool* isSilent)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return false;
    *isSilent = it.value() && it.value()->job().request.isSilent();
    m_requests.erase(it);
    return true;
}

void UiFrontendIncomingDownloadsProcessor::onDownloadAdded(qint64 id)
{
    bool silent = false;
    if (!takeEntry(id, &silent))
        return;
    // The user of a dialog saw the built download; a silent sender hears of
    // the query's end (addedBuildEnded follows every added).
    if (silent)
        m_addedWhileBuilding.insert(id);
    else
        emit finished(id, true, false, AbstractDownloadAbortReason(0), QString(), false);
}

void UiFrontendIncomingDownloadsProcessor::onAddedBuildEnded(qint64 id, AbstractError error)
{
    // Done before the early return, so that a batch the user confirmed in a dialog is forgotten
    // too.
    const bool batch = m_batchJobs.remove(id);
    // Jobs from a dialog were already answered in onDownloadAdded() and stop here.
    if (!m_addedWhileBuilding.remove(id))
        return;
    if (!error.isError()) {
        emit finished(id, true, false, AbstractDownloadAbortReason(0), QString(), true);
        return;
    }
    // An error the engine tries again by itself (no network, a busy server)
    // leaves the download waiting in the list, not failed: once its retry is set.
    if (!mayBeRetried(error)) {
        answerAddedFailure(id, error);
        return;
    }
    // A list's failed link has a retry of its own id, not of the list's.
    if (!m_autoRetry || batch) {
        answerRetryPending(id, error);
        return;
    }
    m_awaitingRetry.insert(id, error);
    // The engine sets the retry after the download's end, which may come later than this.
    QTimer::singleShot(RetryScheduleWaitMs, this, [this, id] { settleRetry(id, true); });
    // Catches a retry that is already set. Otherwise the job waits for downloadsIdsChanged or the
    // timer, whichever settles it first.
    settleRetry(id, false);
}

// True if either the engine's own rules or the list in the settings, matched by category and code,
// allow a retry.
bool UiFrontendIncomingDownloadsProcessor::mayBeRetried(const AbstractError& error) const
{
    if (AbstractDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(error))
        return true;
    return m_autoRetry
        && m_autoRetry->allowedErrors().contains({QString::fromStdString(error.category), error.code});
}

// With timedOut false, a missing retry leaves the job waiting; with true, it is answered as
// failed.
void UiFrontendIncomingDownloadsProcessor::settleRetry(qint64 id, bool timedOut)
{
    const auto it = m_awaitingRetry.find(id);
    if (it == m_awaitingRetry.end())
        return;
    const bool pending = m_autoRetry && m_autoRetry->isDownloadSetToAutoRetry(id);
    if (!pending && !timedOut)
        return;
    // Copied because erasing ends the life of the stored error. The entry goes before the answer,
    // so a slot that leads back here finds nothing.
    const AbstractError error = it.value();
    m_awaitingRetry.erase(it);
    if (pending)
        answerRetryPending(id, error);
    else
        answerAddedFailure(id, error);
}

void UiFrontendIncomingDownloadsProcessor::answerAddedFailure(qint64 id, const AbstractError& error)
{
    QString text = m_errorToString->toString(error, true);
    if (text.isEmpty())
        text = tr("Unexpected error");
    // The server's word for it differs (401 "Unauthorized", FTP's 530): the sender hears one.
    const bool loginRefused = (error.category == "HttpError" && error.code == 401)
        || (error.category == "libcurl" && error.code == 67);
    // The prefix is left out if the text already has it. A 401 that reads "Unauthorized" becomes
    // "Access denied: Unauthorized".
    if (loginRefused && !text.contains(QLatin1String("Access denied")))
        text = tr("Access denied: %1").arg(text);
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: job " << id << ": its download failed (" << text
                    << "), no automatic retry pending";
    // Reported as added and with an error text, because the download is in the list although its
    // query failed.
    emit finished(id, true, false, AbstractDownloadAbortReason(0), text, true);
}

void UiFrontendIncomingDownloadsProcessor::answerRetryPending(qint64 id, const AbstractError& error)
{
    const QString text = m_errorToString->toString(error, true);
    // Without a manager the time is invalid, and the log line then leaves it out.
    const QDateTime when = m_autoRetry ? m_autoRetry->retryTime(id) : QDateTime();
    OMX_LOG_DEFAULT << "[UiFrontendIncomingDownloadsProcessor]: job " << id << ": its first query failed (" << text
                    << "), to be tried again" << (when.isValid() ? " at " + when.toString(Qt::ISODate) : QString());
    // Sent before finished, so the sender learns of the retry while its job is still open.
    // finished then carries no error text, as the download has not failed for good.
    emit retryPending(id, text, when);
    emit finished(id, true, false, AbstractDownloadAbortReason(0), QString(), true);
}

void UiFrontendIncomingDownloadsProcessor::onDownloadAborted(qint64 id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    // Removed whether or not the job is still listed, so that no id stays behind.
    m_batchJobs.remove(id);
    bool silent = false;
    if (takeEntry(id, &silent))
        emit finished(id, false, true, AbstractDownloadAbortReason(int(reason)), QString(), silent);
}

void UiFrontendIncomingDownloadsProcessor::onDownloadFailed(qint64 id, AbstractError error)
{
    m_batchJobs.remove(id);
    bool silent = false;
    if (!takeEntry(id, &silent))
        return;
    // Code 0 describes no error, so a general text stands in for it.
    const QString text = error.code != 0 ? m_errorToString->toString(error, true) : tr("Unexpected error");
    emit finished(id, false, false, AbstractDownloadAbortReason(0), text, silent);
}
