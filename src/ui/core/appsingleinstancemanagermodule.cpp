/*
 * Lets one process own a system-wide state and turns a later start into a messenger.
 * initializeSelfBefore(true) opens the state and either owns it, fails, gives up or creates the
 * client; initializeSelfAfter(true) then finishes at once or starts a talk that ends
 * asynchronously. In the talk sendAll passes on the downloads or asks for the main window, the
 * slots take the running instance's answers, and one timer bounds the whole. The endings of the
 * talk meet in doneTalking, which reports the initialization as finished once. The exit code has
 * to be set before that call.
 */
#include "appsingleinstancemanagermodule.h"

#include <QCoreApplication>
#include <cstdio>

#include "appcommandline.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "data/qt/systemwide/qtappsystemwidestate.h"
#include "data/qt/systemwide/qtappsystemwidestateowner.h"
#include "app/qt/qtqobjectstracker.h"
#include "appremotefrontendclientmodule.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "lxipcmisctasksclient.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qt/socket/qtlocalsocket.h"
#include "qt/socket/qtsocketaddress.h"
#include "qtapplogstream.h"

namespace {

const char* const SingleInstanceLogPrefix = "[AppSingleInstanceManagerModule]: ";

// The other instance's text as the end of one line of ours.
QString handOverReason(QString text)
{
    // The callers put the result inside a sentence with its own punctuation, so a reason of "Disk
    // full." and a line break becomes "Disk full". Text with nothing left becomes "refused".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("refused") : text;
}

void logStep(const char* step, bool init, const char* phase)
{
    OMX_LOG_DEFAULT << SingleInstanceLogPrefix << step << "(" << int(init) << ") " << phase;
}

} // namespace

AppSingleInstanceManagerModule::AppSingleInstanceManagerModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                                               QObject* parent)
    : QtAbstractComplexModule(parent), m_coreHelper(std::move(coreHelper))
{
    m_waitTimer.setSingleShot(true);
    // The bound is said in milliseconds: a coarse timer may end it early.
    m_waitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_waitTimer, &QTimer::timeout, this, &AppSingleInstanceManagerModule::onWaitConnectTimeout);
}

AppSingleInstanceManagerModule::~AppSingleInstanceManagerModule() = default;

QString AppSingleInstanceManagerModule::stateName(bool hasUi)
{
    // Starts with and without a UI use different names, so ownership is settled separately for the
    // two; runningInstanceServerName() makes no such difference.
    return hasUi ? QStringLiteral("D7702592-13B0-470C-8E2A-1AB91FE4DBFB")
                 : QStringLiteral("B4A75ECB-7FAD-4B62-AFC3-87A66D0E204B");
}

bool AppSingleInstanceManagerModule::isStateHeldByAnother(bool hasUi)
{
    // Being the creator means that nobody held the state before this call. The local object lives
    // only for this look.
    QtAppSystemWideState state(stateName(hasUi));
    // A state that cannot be opened: the module's own start says so.
    return !state.open() || !state.isCreator();
}

QString AppSingleInstanceManagerModule::runningInstanceServerName()
{
    return QtLocalServerPath::userScopedName(QStringLiteral("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
}

void AppSingleInstanceManagerModule::initializeSelfBefore(bool init)
{
    logStep("initializeSelfBefore", init, "started");
    if (init) {
        // These start over with each initialization: an m_done left true would make doneTalking
        // return without finishing the new one.
        m_exitCode = 0;
        m_done = false;
        m_sentAll = false;
        m_waitingForAnswer = false;
        m_jobId = -1;
        // Values given through setIntervals win; otherwise only the hand-over time comes from the
        // settings, and takeOverMs keeps its default.
        if (!m_intervalsSet) {
            const auto settings = m_coreHelper->qsettings();
            m_intervals.handOverMs = settings ? settings->handOverTimeoutMs() : AppQSettings::DefaultHandOverTimeoutMs;
        }
        m_stateOwner = std::make_unique<QtAppSystemWideStateOwner>(stateName(m_coreHelper->launchMode().hasUi));
        // Owning the state straight after open() needs no further step: no client is created, and
        // the start goes on as the running instance.
        if (!m_stateOwner->open()) {
            failStateUse();
        } else if (!m_stateOwner->isStateOwner()) {
            OMX_LOG_DEFAULT << SingleInstanceLogPrefix << "takeStateOwnershipIfPossible...";
            switch (m_stateOwner->takeStateOwnershipIfPossible(m_intervals.takeOverMs)) {
            case QtAppSystemWideStateOwner::Owner:
                break;
            case QtAppSystemWideStateOwner::TimedOut:
                // The other instance kept shutting down; this start hands nothing over.
                m_needExit = true;
                // A start that brought no downloads has nothing to report as lost, so its exit
                // code stays 0.
                if (!m_coreHelper->commandLine()->newDownloadsRequest().downloads.isEmpty())
                    reportNotHandedOver(QStringLiteral("the running instance did not finish its shutdown"));
                break;
            case QtAppSystemWideStateOwner::OwnedByOther:
                createClient();
                break;
            default:
                failStateUse();
                break;
            }
        }
    }
    logStep("initializeSelfBefore", init, "finished");
    onInitializeSelfBeforeFinished(init);
}

// A non-null m_client is what marks this process as a messenger, both for isMessenger() and for
// initializeSelfAfter(true).
void AppSingleInstanceManagerModule::createClient()
{
    auto settings = makeTrackedQObject<QtAppSettingsInMemoryManager>();
    auto socket = makeTrackedQObject<QtLocalSocket>();
    m_client = makeTrackedQObject<AppRemoteFrontendClientModule>(
        socket, 0, false, QtSocketAddress(runningInstanceServerName()), settings,
        QSharedPointer<std::atomic<qint64>>::create(1), false);
    // Started before initializeSelfAfter(true), so it is connecting by then.
    addModule(m_client.data());
}

void AppSingleInstanceManagerModule::failStateUse()
{
    QString text = tr("Failed to initialize app state manager.");
    if (m_stateOwner && !m_stateOwner->errorString().isEmpty())
        text += tr("\nError: %1").arg(m_stateOwner->errorString());
    m_needExit = true;
    setInitFailed(true, AbstractError(1, "GenericError", OMX_SOURCE, text.toStdString()), false);
}

void AppSingleInstanceManagerModule::initializeSelfAfter(bool init)
{
    if (!init) {
        logStep("initializeSelfAfter", init, "started");
        clearModules();
        m_waitTimer.stop();
        m_client.reset();
        // Recorded before the owner object goes, since setState needs it; a messenger is not the
        // owner and leaves the other instance's state alone.
        if (m_stateOwner && m_stateOwner->isStateOwner())
            m_stateOwner->setState(Stopped);
        m_stateOwner.reset();
        logStep("initializeSelfAfter", init, "finished");
        onInitializeSelfAfterFinished(init);
        return;
    }
    logStep("initializeSelfAfter", init, "started");
    // The owner and a failed or exiting start have nobody to talk to and finish here,
    // synchronously.
    if (!m_client || initFailed(true) || m_needExit) {
        logStep("initializeSelfAfter", init, "finished");
        onInitializeSelfAfterFinished(init);
        return;
    }
    const auto commandLine = m_coreHelper->commandLine();
    if (commandLine->newDownloadsRequest().downloads.isEmpty()
        && (commandLine->startHidden() || !m_coreHelper->launchMode().hasUi)) {
        // Nothing to hand over (an autorun start, or a second engine that a
        // window's launcher started): no connection, no window brought up.
        doneTalking();
        return;
    }
    connect(m_client.data(), &AppRemoteFrontendClientModule::connectedStateChanged, this,
            &AppSingleInstanceManagerModule::onConnectedStateChanged);
    // Queued because sendAll sets m_sentAll only after activateMainWindow() returns: a signal
    // delivered during that call would find the flag false and be ignored, and the talk would run
    // into the timeout.
    connect(m_client.data(), &AppRemoteFrontendClientModule::sentAllData, this,
            &AppSingleInstanceManagerModule::onSentAllData, Qt::QueuedConnection);
    // One bound for the whole talk: connection, request and answer.
    m_waitTimer.start(m_intervals.handOverMs);
    // The client may have connected before the signal was hooked up above, so its state is looked
    // at as well.
    if (m_client->isConnected())
        sendAll();
    else
        m_waitingForConnection = true;
}

void AppSingleInstanceManagerModule::onConnectedStateChanged(bool connected)
{
    // The flag lets only the first connection send; a reconnect does not repeat the request.
    if (connected && m_waitingForConnection) {
        m_waitingForConnection = false;
        sendAll();
    }
}

void AppSingleInstanceManagerModule::onWaitConnectTimeout()
{
    if (m_done)
        return;
    // The two flags tell how far the talk got. With neither set, the main window request was made
    // but not reported as written.
    if (m_waitingForConnection) {
        m_waitingForConnection = false;
        endWithoutHandOver(QStringLiteral("no connection to the running instance within %1 ms")
                               .arg(m_intervals.handOverMs));
    } else if (m_waitingForAnswer) {
        endWithoutHandOver(QStringLiteral("no answer within %1 ms").arg(m_intervals.handOverMs));
    } else {
        endWithoutHandOver(QStringLiteral("the request was not written within %1 ms").arg(m_intervals.handOverMs));
    }
}

void AppSingleInstanceManagerModule::sendAll()
{
    m_coreHelper->parseCommandLine();
    const auto commandLine = m_coreHelper->commandLine();
    const auto& parts = m_client->m_parts;
    if (!commandLine->newDownloadsRequest().downloads.isEmpty() && parts.incomingDownloads) {
        AbstractIncomingDownloadsProcessor* processor = parts.incomingDownloads.data();
        AbstractNewDownloadsRequestJob job = processor->createJob();
        job.request = commandLine->newDownloadsRequest();
        // The id and the waiting flag are set before process(), because the answer slots drop
        // whatever arrives without them.
        m_jobId = job.id;
        m_downloadsCount = int(job.request.downloads.size());
        m_waitingForAnswer = true;
        // Unique connections keep a second sendAll() from delivering each answer twice.
        connect(processor, &AbstractIncomingDownloadsProcessor::finished, this,
                &AppSingleInstanceManagerModule::onJobFinished, Qt::UniqueConnection);
        connect(processor, &AbstractIncomingDownloadsProcessor::handedOn, this,
                &AppSingleInstanceManagerModule::onJobHandedOn, Qt::UniqueConnection);
        connect(processor, &AbstractIncomingDownloadsProcessor::retryPending, this,
                &AppSingleInstanceManagerModule::onJobRetryPending, Qt::UniqueConnection);
        processor->process(job);
        OMX_LOG_DEFAULT << SingleInstanceLogPrefix << "sent " << m_downloadsCount
                        << " download(s) to the running instance; waiting for its answer";
        return;
    }
    if (!commandLine->startHidden() && parts.miscTasks) {
        parts.miscTasks->activateMainWindow();
        OMX_LOG_DEFAULT << SingleInstanceLogPrefix << "asked the running instance to show its main window";
        // Nothing is answered: written is done.
        m_sentAll = true;
        return;
    }
    // Nothing was sent, so no signal would come to end the talk.
    doneTalking();
}

void AppSingleInstanceManagerModule::onSentAllData()
{
    // For downloads m_sentAll stays false: written is not yet answered, and that talk ends with an
    // answer or the timeout.
    if (m_sentAll)
        doneTalking();
}

void AppSingleInstanceManagerModule::onJobFinished(qlonglong id, bool added, bool aborted,
                                                   AbstractDownloadAbortReason abortReason, QString error, bool)
{
    // The processor's signals can concern other jobs, and an answer can come after the timeout;
    // both are dropped here.
    if (m_done || !m_waitingForAnswer || id != m_jobId)
        return;
    m_waitingForAnswer = false;
    if (added && error.isEmpty()) {
        OMX_LOG_DEFAULT << SingleInstanceLogPrefix << "the running instance added " << m_downloadsCount
                        << " download(s)";
        doneTalking();
        return;
    }
    QString text;
    if (added) {
        text = QStringLiteral("The running instance of Veltrane added the download, and it failed: %1.")
                   .arg(handOverReason(error));
    } else if (aborted) {
        const QString why = abortReason == AbortedByAlreadyExists ? QStringLiteral("the download already exists")
                          : abortReason == AbortedByUser          ? QStringLiteral("the user cancelled it")
                                                                  : QStringLiteral("it was aborted");
        text = QStringLiteral("The running instance of Veltrane did not add the download: %1.").arg(why);
    } else {
        text = QStringLiteral("The running instance of Veltrane did not add the download: %1.").arg(handOverReason(error));
    }
    // Sets the exit code before doneTalking() reports the end, after which it may be read.
    reportNotTaken(text);
    doneTalking();
}

void AppSingleInstanceManagerModule::onJobHandedOn(qlonglong id)
{
    // The exit code stays 0 on this path, and clearing the flag below makes a later finished for
    // this job go unheard.
    if (m_done || !m_waitingForAnswer || id != m_jobId)
        return;
    // Its user (a dialog, a question) or a slow server decides the rest; this
    // start waits for neither.
    m_waitingForAnswer = false;
    OMX_LOG_DEFAULT << SingleInstanceLogPrefix << "the running instance took the request on";
    doneTalking();
}

void AppSingleInstanceManagerModule::onJobRetryPending(qlonglong id, QString error, QDateTime retryTime)
{
    // Past this check neither the flag nor the timer is touched: the talk goes on until finished,
    // handedOn or the timeout ends it.
    if (m_done || !m_waitingForAnswer || id != m_jobId)
        return;
    // Taken on all the same (its finished follows): the user still hears that it failed.
    QString when = QStringLiteral("automatically");
    if (retryTime.isValid()) {
        // A retry time already past gives a negative difference, which is shown as 0: three
        // seconds ago reads "in 0 s", half a minute ahead "in 30 s".
        const qint64 in = std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(retryTime));
        when = QStringLiteral("automatically at %1 (in %2 s)")
                   .arg(retryTime.toLocalTime().toString(QStringLiteral("HH:mm:ss")))
                   .arg(in);
    }
    const QString text = QStringLiteral("The running instance of Veltrane added the download; it failed (%1) and is "
                                        "tried again %2.")
                             .arg(handOverReason(error), when);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    OMX_LOG_DEFAULT << SingleInstanceLogPrefix << text;
}

void AppSingleInstanceManagerModule::reportNotTaken(const QString& text)
{
    m_exitCode = HandOverFailedExitCode;
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    OMX_LOG_DEFAULT << SingleInstanceLogPrefix << text;
}

void AppSingleInstanceManagerModule::endWithoutHandOver(const QString& why)
{
    reportNotHandedOver(why);
    doneTalking();
}

void AppSingleInstanceManagerModule::reportNotHandedOver(const QString& why)
{
    // Also reached from initializeSelfBefore, where no talk has begun; that is why ending the talk
    // is left to endWithoutHandOver.
    m_exitCode = HandOverFailedExitCode;
    const QString text = QStringLiteral("Another instance of Veltrane runs, and this start could not hand its "
                                        "request over to it: %1.")
                             .arg(why);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    OMX_LOG_DEFAULT << SingleInstanceLogPrefix << text;
}

void AppSingleInstanceManagerModule::doneTalking()
{
    // An answer, the timer and sentAllData can each end the talk; the first one wins, so the base
    // class is told only once.
    if (m_done)
        return;
    m_done = true;
    m_waitTimer.stop();
    m_needExit = true;
    logStep("initializeSelfAfter", true, "finished");
    onInitializeSelfAfterFinished(true);
}

void AppSingleInstanceManagerModule::markAppRunning()
{
    // A messenger has an owner object as well but does not own the state, so it must not overwrite
    // the running instance's value.
    if (m_stateOwner && m_stateOwner->isStateOwner())
        m_stateOwner->setState(Running);
}

void AppSingleInstanceManagerModule::markAppShuttingDown()
{
    // Does nothing once initializeSelfAfter(false) has dropped the owner object, so a late call
    // cannot replace Stopped.
    if (m_stateOwner && m_stateOwner->isStateOwner())
        m_stateOwner->setState(ShuttingDown);
}
