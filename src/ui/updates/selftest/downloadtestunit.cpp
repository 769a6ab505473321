/*
 * Takes one URL through the frontend's objects and ends when the download has finished or failed.
 * start() creates a request and has it built, onRequestBuilt() adds it, and the tracker's signals
 * then close the run. The request's id links all these steps, since the signals also carry other
 * downloads. m_building tells stop() which of the two phases it has to interrupt.
 */
#include "downloadtestunit.h"

#include "appabstracterrortostring.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "manager/abstractuidownloadsmanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"

DownloadTestUnit::DownloadTestUnit(QUrl url, QSharedPointer<AppAbstractUiFrontendModule> frontend, QString uid,
                                   QObject* parent)
    : QtAbstractTestUnit(parent), m_url(std::move(url)), m_frontend(std::move(frontend)), m_uid(std::move(uid))
{
}

DownloadTestUnit::~DownloadTestUnit() = default;

qint64 DownloadTestUnit::downloadId() const
{
    return m_requestId;
}

// Filters the shared signals: an id counts only during a run and only if it is this run's request,
// so answers that arrive after the end change nothing.
bool DownloadTestUnit::isCurrent(qint64 id) const
{
    return running() && m_requestId != -1 && id == m_requestId;
}

// Common end of the failure paths. The log line and the error flag come before setRunning(false),
// so whoever reacts to the end already sees the result.
void DownloadTestUnit::fail(const QString& text)
{
    m_building = false;
    emit log(text, Error);
    setHasErrors(true);
    setRunning(false);
}

void DownloadTestUnit::start()
{
    if (running())
        return;
    const auto requests = m_frontend ? m_frontend->m_newDownloadsRequests : nullptr;
    const auto buildAndAdd = m_frontend ? m_frontend->m_downloadBuildAndAdd : nullptr;
    setRunning(true);
    m_building = true;
    if (!requests || !buildAndAdd) {
        fail(QStringLiteral("Failed: no user interface"));
        return;
    }
    // The connections outlast a run, so a second start must not make them again, or each signal
    // would be handled twice.
    if (!m_connected) {
        m_connected = true;
        connect(buildAndAdd.data(), &AbstractUiDownloadBuildAndAdd::built, this, &DownloadTestUnit::onRequestBuilt);
        connect(buildAndAdd.data(), &AbstractUiDownloadBuildAndAdd::failed_nonQml, this,
                [this](qlonglong id, AbstractError error, bool) { onRequestFailed(id, error); });
        connect(buildAndAdd.data(), &AbstractUiDownloadBuildAndAdd::aborted, this,
                &DownloadTestUnit::onRequestAborted);
        if (const auto tracker = m_frontend->m_downloadsTracker) {
            connect(tracker.data(), &AbstractDownloadsTracker::downloadsFinished, this,
                    &DownloadTestUnit::onDownloadsFinished);
            connect(tracker.data(), &AbstractDownloadsTracker::downloadsFailed, this,
                    &DownloadTestUnit::onDownloadsFailed);
        }
    }
    // A request left from an earlier run is detached and deleted later from the event loop. The
    // guarded pointer is null if it is already gone.
    if (m_request) {
        m_request->setParent(nullptr);
        m_request->deleteLater();
    }
    m_request = requests->createRequest(m_url, QString());
    m_request->setParent(this);
    // Stored before create(), so that an answer sent from inside that call passes isCurrent().
    m_requestId = m_request->id();
    emit log(QStringLiteral("Building download: ") + m_url.toString(QUrl::FullyEncoded), Info);
    buildAndAdd->create(m_request);
}

void DownloadTestUnit::onRequestBuilt(qint64 id)
{
    if (!isCurrent(id))
        return;
    // From here on stop() has to go through the downloads manager, as there is no build left to
    // abort.
    m_building = false;
    emit log(QStringLiteral("Succeeded. Downloading..."), Info);
    m_frontend->m_downloadBuildAndAdd->add(id, false);
}

void DownloadTestUnit::onRequestFailed(qint64 id, AbstractError error)
{
    if (!isCurrent(id))
        return;
    fail(QStringLiteral("Failed: ") + AppAbstractErrorToString().toString(error, false));
}

void DownloadTestUnit::onRequestAborted(qint64 id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    Q_UNUSED(reason);
    if (!isCurrent(id))
        return;
    fail(QStringLiteral("Failed: aborted"));
}

void DownloadTestUnit::onDownloadsFinished(QList<qint64> ids)
{
    // Passing its own id to isCurrent() checks just that a run with a valid id is in progress; the
    // list, which can hold several downloads, is searched separately.
    if (!isCurrent(m_requestId) || !ids.contains(m_requestId))
        return;
    emit log(QStringLiteral("Downloaded."), Info);
    setRunning(false);
}

void DownloadTestUnit::onDownloadsFailed(QList<qint64> ids)
{
    if (!isCurrent(m_requestId) || !ids.contains(m_requestId))
        return;
    fail(QStringLiteral("Download failed"));
}

void DownloadTestUnit::stop()
{
    if (!running())
        return;
    // While the request is being built, the run stays open until onRequestAborted() closes it,
    // with "Failed: aborted" in the log.
    if (m_building) {
        // Ends through the aborted answer.
        m_frontend->m_downloadBuildAndAdd->abort(m_requestId, AbstractDownloadsUi::AbortedByUser);
        return;
    }
    if (const auto manager = m_frontend->m_downloadsManager)
        manager->stopDownload(m_requestId, false);
    // Ends the run without waiting for the tracker; what it reports about this download afterwards
    // is dropped by isCurrent().
    setRunning(false);
}
