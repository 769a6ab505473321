#pragma once

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <atomic>

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"

class AbstractNewDownloadsRequestsKeeper;
class AbstractUiDownloadsAutoRetryManager;
class AbstractUiDownloadBuildAndAdd;
class AbstractUiNewDownloadsRequest;
class AppSystemDefaultUserAgentManager;
class AppSystemDefaultWebBrowserManager;
class AppUrlCallHandler;
class QtAbstractErrorToString;

// The main program's incoming-downloads processor: every request from
// outside (the browser host, a second instance, the user interface's own
// tools) is built and added at once when silent, or queued for the
// new-download dialog, and its outcome is reported under the job's id. A
// silent job is answered once its download's first query ended, so that the
// sender hears of a link that fails at once; one whose automatic retry is
// pending counts as added, and its sender hears when it is tried again. One
// still open after a while (a slow server, or a question to the user) is told
// handed on meanwhile.
class UiFrontendIncomingDownloadsProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    UiFrontendIncomingDownloadsProcessor(QSharedPointer<IdCounter> idCounter,
                                         QSharedPointer<AbstractNewDownloadsRequestsKeeper> requestsKeeper,
                                         QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd,
                                         QSharedPointer<AppUrlCallHandler> urlCallProcessor,
                                         QSharedPointer<AppSystemDefaultUserAgentManager> userAgentManager,
                                         QSharedPointer<AppSystemDefaultWebBrowserManager> webBrowserManager,
                                         QObject* parent = nullptr);
    ~UiFrontendIncomingDownloadsProcessor() override;

    AbstractNewDownloadsRequestJob createJob() override;

    bool silentMode() const { return m_silentMode; }
    void setSilentMode(bool silent);
    // 0 (the default): a silent job is never told handed on.
    void setSilentAnswerWithinMs(int ms) { m_silentAnswerWithinMs = ms; }
    // The short texts of failures; the application's converter by default.
    void setErrorToString(QSharedPointer<QtAbstractErrorToString> converter);
    // Which failed downloads wait for an automatic retry. Without it, an
    // error of the engine's fixed retry rule counts as retried.
    void setAutoRetry(QSharedPointer<AbstractUiDownloadsAutoRetryManager> autoRetry);
    // How long a failed job waits for its retry to be set before it counts as failed.
    static constexpr int RetryScheduleWaitMs = 2000;

    int requestsInProgress() const { return int(m_requests.size() + m_addedWhileBuilding.size()); }

public slots:
    void process(AbstractNewDownloadsRequestJob job) override;

private slots:
    void onDownloadFailed(qint64 id, AbstractError error);
    void onDownloadAdded(qint64 id);
    void onAddedBuildEnded(qint64 id, AbstractError error);
    void onDownloadAborted(qint64 id, AbstractDownloadsUi::DownloadAbortReason reason);
    void onAcceptableUrl(QString text, bool acceptable, QStringList modulesUids, QStringList urlDescriptions,
                         QList<int> downloadsTypes);

private:
    bool handledAsUrlCall(const AbstractNewDownloadsRequestJob& job);
    void applyBrowserHints(const AbstractNewDownloadsRequest& request);
    void build(const QSharedPointer<AbstractUiNewDownloadsRequest>& request, qint64 id);
    // Takes the entry out; false when the id is not in progress.
    bool takeEntry(qint64 id, bool* isSilent);
    void onSilentAnswerDue(qint64 id);
    bool mayBeRetried(const AbstractError& error) const;
    // Answers a job waiting for its retry once that is set, or as failed when `timedOut`.
    void settleRetry(qint64 id, bool timedOut);
    void answerAddedFailure(qint64 id, const AbstractError& error);
    void answerRetryPending(qint64 id, const AbstractError& error);

    QSharedPointer<IdCounter> m_idCounter;
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> m_requestsKeeper;
    QSharedPointer<AbstractUiDownloadBuildAndAdd> m_buildAndAdd;
    QSharedPointer<AppUrlCallHandler> m_urlCallProcessor;
    QSharedPointer<AppSystemDefaultUserAgentManager> m_userAgentManager;
    QSharedPointer<AppSystemDefaultWebBrowserManager> m_webBrowserManager;
    QSharedPointer<QtAbstractErrorToString> m_errorToString;
    QSharedPointer<AbstractUiDownloadsAutoRetryManager> m_autoRetry;
    bool m_silentMode = false;
    int m_silentAnswerWithinMs = 0;
    QHash<qint64, QSharedPointer<AbstractUiNewDownloadsRequest>> m_requests;
    QHash<QString, QList<qint64>> m_waitingForUrlCheck;
    // Silent jobs added while their download's first query went on.
    QSet<qint64> m_addedWhileBuilding;
    // Jobs of several downloads, until their build's end.
    QSet<qint64> m_batchJobs;
    // Added jobs whose download failed with a retried kind of error, until its retry is set.
    QHash<qint64, AbstractError> m_awaitingRetry;
};
