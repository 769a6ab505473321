/*
 * Passes a batch of downloads to the incoming downloads processor and holds back the reply until
 * that job ends. process() answers at once when the batch is empty, ruled out by the settings or
 * refused; otherwise the task and its callback wait in m_waiting under the job id. The finished
 * signal brings the id back, and its slot turns the outcome into the reply.
 */
#include "omxvltbhipccreatedownloadstaskprocessor.h"

#include "downloads/wbeincomingdownloadsprocessor.h"
#include "keystate/keystatewatcher.h"
#include "settings/webextensionsettingsmanager.h"

omxVltBhIpcCreateDownloadsTaskProcessor::omxVltBhIpcCreateDownloadsTaskProcessor(
    QSharedPointer<WebExtensionSettingsManager> settings, QSharedPointer<WbeIncomingDownloadsProcessor> incoming,
    QSharedPointer<KeyStateWatcher> keyWatcher, QObject* parent)
    : omxVltBhIpcTaskProcessor(parent), m_settings(std::move(settings)), m_incoming(std::move(incoming)),
      m_keyWatcher(std::move(keyWatcher))
{
    if (m_incoming)
        connect(m_incoming.data(), &WbeIncomingDownloadsProcessor::finished, this,
                &omxVltBhIpcCreateDownloadsTaskProcessor::onIncomingDownloadsFinished);
}

void omxVltBhIpcCreateDownloadsTaskProcessor::process(std::shared_ptr<omxVltBhIpcTask> task, TaskReplyCallback reply)
{
    const auto& payload = task->create_downloads;
    const auto& downloads = payload.downloads.items;
    if (downloads.empty()) {
        reply(task, makeErrorResponse(*task, "invalid arguments"));
        return;
    }
    // The settings can rule out only a lone caught download; two or more are passed on unfiltered.
    if (downloads.size() == 1 && payload.catchedDownloads && !payload.ignoreSettings && m_settings && downloads[0]
        && downloads[0]->isSkippedBySettings(m_settings->settings(), m_keyWatcher.data())) {
        reply(task, makeErrorResponse(*task, "ignoredDueSettings"));
        return;
    }
    if (!m_incoming) {
        reply(task, makeErrorResponse(*task, "failure"));
        return;
    }
    const auto submission = m_incoming->createDownloads(QString::fromStdString(task->id), downloads);
    if (!submission.error.isEmpty()) {
        reply(task, makeErrorResponse(*task, submission.error.toStdString()));
        return;
    }
    m_waiting.insert(submission.jobId, {std::move(task), std::move(reply)});
}

void omxVltBhIpcCreateDownloadsTaskProcessor::onIncomingDownloadsFinished(qint64 jobId, QString, bool added,
                                                                          bool aborted,
                                                                          AbstractDownloadAbortReason abortReason,
                                                                          QString error)
{
    // Jobs started by other users of the shared m_incoming are reported here too; their ids are
    // not found and are passed over.
    const auto it = m_waiting.find(jobId);
    if (it == m_waiting.end())
        return;
    // Copied, since erase() destroys the entry while the task and callback are still needed.
    const PendingCreateDownloadsTask pending = it.value();
    m_waiting.erase(it);
    // An abort because the download already exists gives "1" like a successful add, another abort
    // gives "0", and what remains carries the error text.
    auto response = makeErrorResponse(*pending.task, std::string());
    // Added and failed at once is a failure to the browser too; a pending retry comes as added.
    if ((added && error.isEmpty()) || (aborted && abortReason == AbortedByAlreadyExists))
        response->result = "1";
    else if (aborted)
        response->result = "0";
    else
        response->error = error.toStdString();
    pending.reply(pending.task, response);
}
