/*
 * Builds the process-wide objects of the application, runs its modules, and takes everything down
 * in a fixed order. The constructor picks the launch mode and makes the Qt application, crash
 * handler, signal relay and two worker threads. run() makes a core helper, parses the command
 * line, settles the launch mode, starts the log and calls runModules(), which loads the database,
 * runs the event loop and turns the module's final state into an AppRunResult. The helper lives
 * for one run; the application object, threads and log last until the destructor.
 */
#include "app.h"
#include "appworkerthreadsflush.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <cstdio>

#include "app/qt/qtqobjectstracker.h"
#include "appabstracterrortostring.h"
#include "appcommandline.h"
#include "appcoreconfig.h"
#include "appguicoreenvironment.h"
#include "appimportermarker.h"
#include "appmiscdata.h"
#include "appmodule/appmodule.h"
#include "appqapplication.h"
#include "appqmlmodule/appqmlmodule.h"
#include "appqmlmodule/appstartupwindow.h"
#include "appqsettings.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appunixsignalrelay.h"
#include "appurlcallhandler.h"
#include "appversion.h"
#include "commonappcorehelper.h"
#include "core/appsingleinstancemanagermodule.h"
#include "portableversionmanager.h"
#include "qt/misc/faultsender/faultsenderhandler.h"
#include "qt/misc/shutdown/qtappautoshutdownmanager.h"
#include "qt/misc/qtthreadend.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qtapploggerlifetime.h"
#include "qtapplogstream.h"
#include "windows/uwp/uwpapp.h"

const char* const App::ImporterMarker = AppImporterMarker;

namespace {

// Made once, kept until the process ends.
FaultSender::Handler* s_crashHandler = nullptr;

void logLine(const QString& text)
{
    OMX_LOG_DEFAULT << text;
}

} // namespace

// Keeps the address of argc and the argv pointer, because a repeated run() parses them again; both
// must outlive this object. The launch mode is read before the Qt application exists, since that
// constructor removes the arguments it handles itself. An empty mode stops here, with no
// application, threads or signal relay made.
App::App(int& argc, char** argv, const QDateTime& startTime)
    : m_argc(&argc), m_argv(argv), m_startTime(startTime)
{
    m_launchMode = QSharedPointer<AppLaunchMode>::create(AppLaunchMode::fromCommandLine(argc, argv));
    if (m_launchMode->isEmpty())
        return;
    if (m_launchMode->hasUi) {
        auto* application = new AppQApplication(argc, argv);
        application->setWindowIcon(QIcon(QStringLiteral(":/icons/icon.png")));
        m_qapp.reset(application);
    } else {
        m_qapp = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    m_objectsTracker = QSharedPointer<QtQObjectsTracker>::create();
    QtQObjectsTracker::setInstance(m_objectsTracker);
    OMX_ASSERT(QSslSocket::supportsSsl());
    // Both variables are set before the worker threads start below, since changing the environment
    // while another thread reads it is a data race.
    qputenv("DAZOREZIRER_PARSERS_ROOT_URL", AppServicesAddress::url(QStringLiteral("mediasiteparser/vlt6/")).toEncoded());
    qputenv("QT_OPENGL_BUGLIST", "qrc:/gpu_driver_bug_list.json");
    if (!s_crashHandler) {
        const QString version = appVersionString();
        s_crashHandler = new FaultSender::Handler(
            QStandardPaths::writableLocation(QStandardPaths::TempLocation), true, QStringLiteral("faultsender"),
            AppServicesAddress::url(QStringLiteral("dump.php")).toString(), QStringLiteral("Veltrane"), version,
            true, QStringLiteral("VLT/") + version);
    }
    m_signalRelay = std::make_unique<AppUnixSignalRelay>();
    m_tasksSpeedsTracker = QSharedPointer<QtTasksSpeedsTracker>::create();
    m_tasksSpeedsTracker->setThresholds(100000, 1000000);
    m_networkThread = new QThread;
    m_networkThread->setObjectName(QStringLiteral("Network thread"));
    m_networkThread->start(QThread::InheritPriority);
    m_miscThread = new QThread;
    m_miscThread->setObjectName(QStringLiteral("Misc tasks thread"));
    m_miscThread->start(QThread::InheritPriority);
}

// The threads end while the Qt application still exists, because queued events and deferred
// deletes need it. The log stops after the threads, so what they write on their way out can still
// be recorded.
App::~App()
{
    if (m_networkThread) {
        flushWorkerThreadsEvents();
        for (QThread* thread : {m_networkThread, m_miscThread}) {
            // To the system thread's end: the process exits right after.
            if (!QtThreadEnd::quitAndWait(thread))
                thread->wait();
            delete thread;
        }
        // No event loop runs any more, so objects of this thread still waiting for deleteLater()
        // are deleted here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_objectsTracker.reset();
    if (m_loggerStarted) {
        OMX_LOG_DEFAULT << "Finished";
        m_logger->stop();
        m_logger.reset();
    }
    m_tasksSpeedsTracker.reset();
    m_signalRelay.reset();
    m_qapp.reset();
    m_launchMode.reset();
}

// A null previous marks the first run; otherwise it tells what the last run asked for, such as a
// self-test or a remote connection. Once the helper exists, an early end resets it and removes the
// start-up task. A refused data folder gives exit code 1, while a command line that ends the run
// brings its own code.
std::unique_ptr<AppRunResult> App::run(std::unique_ptr<AppRunResult> previous)
{
    const bool repeated = previous != nullptr;
    // The last run may have changed the mode through forRun(), so it is read from the command line
    // afresh.
    if (repeated)
        *m_launchMode = AppLaunchMode::fromCommandLine(*m_argc, m_argv);
    else if (m_launchMode->isEmpty())
        return std::make_unique<AppRunResult>(0);

    QtTasksSpeedsTracker::RunningTask appStart(m_tasksSpeedsTracker,
                                               m_tasksSpeedsTracker->addTask(QStringLiteral("App Start"), false));
    const bool selfTest = previous && previous->runSelfTest;
    // The deleter deletes at once in the helper's own thread. When the last reference goes in
    // another thread, deleteLater() leaves the work to the helper's thread, as a QObject must not
    // be deleted while its own thread may be delivering events to it.
    m_coreHelper = QSharedPointer<CommonAppCoreHelper>(
        trackQObject(new CommonAppCoreHelper(m_startTime, repeated, selfTest, selfTest && m_launchMode->hasUi,
                                             AppGuiCoreEnvironment::withWindows())),
        [](CommonAppCoreHelper* helper) {
            if (helper->thread() == QThread::currentThread())
                delete helper;
            else
                helper->deleteLater();
        });
    m_coreHelperWeak = m_coreHelper;
    if (const QString refusal = m_coreHelper->dataFolderRefusal(); !refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(refusal),
                     qPrintable(tr("Veltrane does not start with this data folder.")));
        std::fflush(stderr);
        m_coreHelper.reset();
        m_tasksSpeedsTracker->removeTask(appStart.task());
        return std::make_unique<AppRunResult>(1);
    }
    m_coreHelper->parseCommandLine();
    const auto commandLine = m_coreHelper->commandLine();
    if (commandLine->endsRun()) {
        const int code = commandLine->exitCode();
        m_coreHelper.reset();
        m_tasksSpeedsTracker->removeTask(appStart.task());
        return std::make_unique<AppRunResult>(code);
    }
    // A self-test keeps the mode from the command line; any other run lets the settings and the
    // last run's request for a remote application change it. The remote id counts only if
    // connectToRemoteApp is set too.
    if (!selfTest) {
        const QString requested = previous && previous->connectToRemoteApp ? previous->remoteAppId : QString();
        const auto settings = m_coreHelper->qsettings();
        const QString forced = settings ? settings->forceConnectRemoteAppId() : QString();
        *m_launchMode = AppLaunchMode::forRun(*m_launchMode, selfTest, requested, forced,
                                              settings && settings->localSocketsClient());
    }
    m_coreHelper->setLaunchMode(*m_launchMode);
    logStartupBanner();
    // Connected for this run only; without the disconnect below, a repeated run would add a second
    // connection and log each slow task twice.
    const auto slowTasks = connect(m_tasksSpeedsTracker.data(), &QtTasksSpeedsTracker::tooSlowTask, this,
                                   &App::onTooSlowTask);
    std::unique_ptr<AppRunResult> result =
        checkPreviousVersion() ? std::make_unique<AppRunResult>(0) : runModules(appStart);
    m_coreHelper.reset();
    m_coreHelperWeak.clear();
    disconnect(slowTasks);
    return result;
}

// Runs one life of the modules: database, managers, module, event loop, then the teardown. It may
// return before the modules exist, with 0 after a signal and 1 when the database does not load.
// Lambdas below capture the local shutdownPending by reference, which holds because the module,
// their context object, is destroyed before this function returns.
std::unique_ptr<AppRunResult> App::runModules(const QtTasksSpeedsTracker::RunningTask& appStart)
{
    auto* uiApp = qobject_cast<AppQApplication*>(m_qapp.get());
    // A signal before the modules start ends the run here: nothing runs yet
    // that would need an orderly stop, and the database closes with the helper.
    if (endsRunBeforeModules())
        return std::make_unique<AppRunResult>(0);
    // Out before the database opens and the engine loads, which take seconds
    // over a long list; the main window replaces it.
    std::unique_ptr<AppStartupWindow> startupWindow = uiApp ? showStartupWindow() : nullptr;
    // A window that shows the list first has the check of every page after it.
    m_coreHelper->deferDatabaseQuickCheck(uiApp && m_launchMode->runsBackend && m_launchMode->hasUi
                                          && m_launchMode->connectMode == 0);
    if (!m_coreHelper->loadDatabase(m_launchMode->runsBackend)) {
        std::fprintf(stderr, "%s\n", qPrintable(tr("Veltrane has failed to load its database.")));
        std::fflush(stderr);
        return std::make_unique<AppRunResult>(1);
    }
    if (endsRunBeforeModules())
        return std::make_unique<AppRunResult>(0);
    m_coreHelper->createLastShutDownTimeManager(0);
    if (uiApp) {
        // Takes the highest ratio of all screens and stores it only when it exceeds the saved one:
        // screens of 1.0 and 2.0 raise a saved 1.5 to 2.0, but leave a saved 2.5 alone.
        double ratio = 1.0;
        for (const QScreen* screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
        if (const auto miscData = m_coreHelper->miscData(); miscData && ratio > miscData->devicePixelRatio())
            miscData->setDevicePixelRatio(ratio);
    }
    m_coreHelper->createUuidIfRequired();
    // The Store library is absent on Linux; a UwpApp without it holds nothing.
    auto storeFeatures = std::make_unique<UwpApp>();

    auto delayedShutdown = makeTrackedQObject<QtAppDelayedShutdownManager>();
    auto autoShutdown = makeTrackedQObject<QtAppAutoShutdownManager>();
    connect(autoShutdown.data(), &QtAppAutoShutdownManager::shutdownApp, delayedShutdown.data(),
            &QtAppDelayedShutdownManager::shutdownAppViaConnection, Qt::QueuedConnection);
    if (uiApp) {
        autoShutdown->lock();
        // Qt must not quit by itself when the last window closes, as the modules need an orderly
        // stop first; the delayed shutdown manager gets the request instead.
        uiApp->setQuitOnLastWindowClosed(false);
        connect(delayedShutdown.data(), &QtAppDelayedShutdownManager::readyToQuit, uiApp, &AppQApplication::allowQuit);
        connect(uiApp, &QGuiApplication::lastWindowClosed, delayedShutdown.data(), [manager = delayedShutdown.data()] {
            if (QGuiApplication::allWindows().isEmpty())
                manager->shutdownApp(QStringLiteral("LastWindowClosed"));
        }, Qt::DirectConnection);
    }

    auto module = std::make_unique<AppModule>(appStart, m_coreHelper, delayedShutdown, autoShutdown, m_networkThread,
                                              m_miscThread);
    module->setStoreFeaturesHolder(storeFeatures.get());
    module->setStartupWindow(startupWindow.get());
    AppModule* root = module.get();
    if (uiApp) {
        connect(uiApp, &AppQApplication::gotUrlToOpen, root, &AppModule::createDownload);
        connect(uiApp, &AppQApplication::shutdownRequested, root,
                [root] { root->shutdownAppWithConfirmation(QStringLiteral("AppQApplication")); });
    }
    const auto relayed = connect(m_signalRelay.get(), &AppUnixSignalRelay::shutdownRequested, root,
                                 &AppModule::shutdownAppWithoutConfirmation);

    // Set when a shutdown arrives while an initialize() is still running. The stop,
    // initialize(false), then waits for the handler below instead of starting inside the other
    // run.
    bool shutdownPending = false;
    connect(delayedShutdown.data(), &QtAppDelayedShutdownManager::shutdownRequested, root, [root, &shutdownPending] {
        if (root->isInitializeRunning())
            shutdownPending = true;
        else
            root->initialize(false);
    });
    const auto tracker = m_tasksSpeedsTracker;
    // Acts only at the end of a start, when running is false and init is true. It closes the
    // start-up task, then picks one outcome: a failed start or a wish to exit goes to the shutdown
    // manager, and otherwise a shutdown that came in the meantime begins now.
    connect(root, &QtAbstractModule::initializeRunning, root,
            [root, tracker, appStart, manager = delayedShutdown.data(), &shutdownPending](bool running, bool init) {
                if (running || !init)
                    return;
                tracker->finishTask(appStart.task());
                tracker->removeTask(appStart.task());
                if (root->initFailed(true))
                    QtAppDelayedShutdownManager::shutdownAppQueued(manager, QStringLiteral("AppModule_InitFailed"));
                else if (root->needExit())
                    QtAppDelayedShutdownManager::shutdownAppQueued(manager, QStringLiteral("AppModule_NeedExit"));
                else if (shutdownPending)
                    root->initialize(false);
            },
            Qt::DirectConnection);

    const QList<int> fonts = uiApp ? loadApplicationFonts() : QList<int>();
    root->initialize(true);
    // A signal caught before the relay was connected above had no slot to receive it, so a reason
    // still pending is passed on by hand once the start has begun.
    if (const QString early = m_signalRelay->takePendingReason(); !early.isEmpty())
        root->shutdownAppWithoutConfirmation(early);
    int exitCode = QCoreApplication::exec();
    disconnect(relayed);
    startupWindow.reset();
    for (int id : fonts)
        QFontDatabase::removeApplicationFont(id);
    // A failed start overrides whatever the event loop returned with 1. Otherwise a non-zero code
    // asked for by the module wins over it, and a zero one leaves it as it is.
    if (root->initFailed(true)) {
        exitCode = 1;
        const QString text = initFailureText(*root);
        OMX_LOG_DEFAULT << "[App]: " << text;
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
        // After a signal nobody is there to answer it.
        if (uiApp && !root->abortedByUser() && !m_signalRelay->signalled())
            showInitFailureDialog(*root, text);
    } else if (root->requestedExitCode() != 0) {
        exitCode = root->requestedExitCode();
    }
    // Read out before the module is destroyed, since needRestart() and the other answers come from
    // it.
    auto result = std::make_unique<AppRunResult>(resultOf(runEndOf(*root, uiApp != nullptr), exitCode));
    flushWorkerThreadsEvents();
    // The module goes before the managers and the Store features that it was given.
    module.reset();
    delayedShutdown.reset();
    autoShutdown.reset();
    storeFeatures->uninitialize();
    storeFeatures->unloadLibrary();
    return result;
}

// Returns null when a window would be useless or wrong: no UI, a platform without a display, a
// hidden start, an install or uninstall, or another instance holding the state. The caller then
// simply has no window to show.
std::unique_ptr<AppStartupWindow> App::showStartupWindow() const
{
    const QString platform = QGuiApplication::platformName();
    const auto commandLine = m_coreHelper->commandLine();
    if (!m_launchMode->hasUi || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")
        || commandLine->startHidden() || commandLine->performInstall() || commandLine->performUninstall())
        return nullptr;
    // A start that hands its request to a running instance shows no window of its own.
    if (AppSingleInstanceManagerModule::isStateHeldByAnother(true))
        return nullptr;
    const auto settings = m_coreHelper->qsettings();
    auto window = std::make_unique<AppStartupWindow>(settings.data());
    window->showAndWaitForFirstFrame(300);
    return window;
}

App::RunEnd App::runEndOf(const AppModule& module, bool hasUiApplication)
{
    RunEnd end;
    end.needRestart = module.needRestart();
    end.hasUiApplication = hasUiApplication;
    end.mainWindowWasActive = module.wasMainWindowActive();
    end.selfTestRequested = module.isSelfTestRequested();
    end.remoteAppConnectRequested = module.isRemoteAppConnectRequested();
    end.remoteAppId = module.requestedRemoteAppId();
    end.runAgainRequested = module.isRunAgainRequested();
    return end;
}

// Makes two independent choices. A restart with a UI names this program for a new process, with
// --hidden added when the main window was not active. Of self-test, remote connection and run
// again at most one is set, in that order: with both a self-test and a remote connection
// requested, only runSelfTest becomes true.
AppRunResult App::resultOf(const RunEnd& end, int exitCode)
{
    AppRunResult result(exitCode);
    if (end.needRestart && end.hasUiApplication) {
        result.startNewProcess = true;
        result.program = QCoreApplication::applicationFilePath();
        if (!end.mainWindowWasActive)
            result.arguments = QStringList{QStringLiteral("--hidden")};
    }
    if (end.selfTestRequested) {
        result.runSelfTest = true;
    } else if (end.remoteAppConnectRequested) {
        result.connectToRemoteApp = true;
        result.remoteAppId = end.remoteAppId;
    } else if (end.runAgainRequested) {
        result.runAgain = true;
    }
    return result;
}

// An unsupported device gets its own sentence with no reason; otherwise the error's text, if there
// is one, follows on a second line.
QString App::initFailureText(const AppModule& module)
{
    const QString appName = QStringLiteral("Veltrane");
    if (module.isUnsupportedDeviceError())
        return tr("Sorry this device is not supported by %1.").arg(appName);
    QString text = tr("%1 has failed to initialize. Please reinstall.").arg(appName);
    const QString reason = AppAbstractErrorToString().toString(module.error(), false);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + tr("Reason: %1").arg(reason);
    return text;
}

bool App::endsRunBeforeModules()
{
    const QString reason = m_signalRelay->takePendingReason();
    if (reason.isEmpty())
        return false;
    OMX_LOG_DEFAULT << "[App]: " << reason << " before the modules started; the run ends";
    return true;
}

void App::showInitFailureDialog(const AppModule& module, const QString& text)
{
    const QString platform = QGuiApplication::platformName();
    // Nobody can answer a dialog on a display-less platform.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Veltrane"), text);
    QPushButton* support = nullptr;
    if (!module.isUnsupportedDeviceError())
        support = box.addButton(tr("Contact Support"), QMessageBox::HelpRole);
    box.addButton(tr("Exit"), QMessageBox::AcceptRole);
    box.exec();
    // support stays null for an unsupported device, and clickedButton() is null when no button was
    // used; without the first test the two nulls would match.
    if (support && box.clickedButton() == support) {
        if (const auto query = m_coreHelper ? m_coreHelper->serverQueryHelper() : nullptr)
            QDesktopServices::openUrl(query->supportUrl(QStringLiteral("initFailureDialog"), QStringLiteral("bug"), text));
    }
}

// Starts the log on the first run that gets this far and returns at once on later ones, since the
// logger lives until the destructor. The base name follows the mode: a UI without backend gives
// VLT_ui, a backend without UI gives VLT_service, and the rest give VLT.
void App::logStartupBanner()
{
    if (m_loggerStarted)
        return;
    QString baseName = QStringLiteral("VLT");
    if (m_launchMode->hasUi && !m_launchMode->runsBackend)
        baseName += QStringLiteral("_ui");
    else if (m_launchMode->runsBackend && !m_launchMode->hasUi)
        baseName += QStringLiteral("_service");
    QtAppLoggerLifetime::Options options;
    options.logsDir = m_coreHelper->config()->logsDir().absolutePath();
    options.baseName = baseName;
    if (const auto settings = m_coreHelper->qsettings())
        QtAppLoggerLifetime::readLevelsFromIni(settings->fileName(), options);
    m_logger = std::make_unique<QtAppLoggerLifetime>();
    m_logger->start(options);
    m_loggerStarted = true;
    logLine(QStringLiteral("Veltrane, version: %1, cpu arch: %2, abi: %3")
                .arg(appVersionString(), QSysInfo::buildCpuArchitecture(), QSysInfo::buildAbi()));
    logLine(QStringLiteral("OS: %1, version: %2, kernel version: %3, cpu arch: %4")
                .arg(QSysInfo::prettyProductName(), QSysInfo::productVersion(), QSysInfo::kernelVersion(),
                     QSysInfo::currentCpuArchitecture()));
    logLine(QStringLiteral("Command line arguments: ") + argumentsForLog(QCoreApplication::arguments()));
    logLine(QStringLiteral("Local data dir: ") + m_coreHelper->config()->localDataDir().absolutePath());
    logLine(QStringLiteral("App mode: ") + m_launchMode->name());
    if (const int tightened = m_coreHelper->tightenedEntries(); tightened > 0)
        logLine(QStringLiteral("[App]: the data folder was readable by others; made %1 entries private").arg(tightened));
    FaultSender::Handler::logReporterAbsence();
}

// Rewrites links before they are logged. A remote control link loses its user info, query and
// fragment, another valid link loses just its user info, and an argument without "://" is shown as
// typed. The remote control test comes first because its links need the stricter cut.
QString App::argumentsForLog(const QStringList& arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (!argument.contains(QLatin1String("://")) || !url.isValid())
            shown.append(argument);
        else if (AppUrlCallHandler::isRemoteControlUrl(url))
            shown.append(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
        else if (!url.userInfo().isEmpty())
            shown.append(url.toString(QUrl::RemoveUserInfo));
        else
            shown.append(argument);
    }
    return shown.join(QLatin1Char(' '));
}

// Runs the importer until it has once ended by itself, which the settings flag records. A portable
// copy, missing settings or a missing executable skip it; a failed start or a timeout leaves the
// flag unset, so the next start tries again.
bool App::checkPreviousVersion()
{
    const auto settings = m_coreHelper->qsettings();
    const auto portable = m_coreHelper->portableVersionManager();
    if (!settings || (portable && portable->isPortable()) || settings->importFromVlt5Launched())
        return false;
    const QString importer = m_coreHelper->programDir().absoluteFilePath(QStringLiteral("migrator"));
    if (!QFileInfo(importer).isExecutable())
        return false;
    if (runImporter(importer, ImporterTimeoutMs))
        settings->setImportFromVlt5Launched(true);
    return false;
}

// True means that the program started and ended within timeoutMs, whatever its result: an exit
// code of 3 also gives true and is only logged.
bool App::runImporter(const QString& program, int timeoutMs)
{
    QProcess process;
    process.start(program, {QString::fromLatin1(ImporterMarker)});
    if (!process.waitForStarted()) {
        OMX_LOG_DEFAULT << "[App]: the importer did not start: " << process.errorString();
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        OMX_LOG_DEFAULT << "[App]: the importer ran longer than " << timeoutMs << " ms and was ended";
        process.kill();
        process.waitForFinished();
        return false;
    }
    OMX_LOG_DEFAULT << "[App]: importer ended, exit status " << int(process.exitStatus()) << ", exit code "
                    << process.exitCode();
    return true;
}

// Gives the ids that runModules() needs to remove the fonts again. addApplicationFont() returns -1
// for a font it can't load, which is left out.
QList<int> App::loadApplicationFonts()
{
    QList<int> ids;
    QDirIterator it(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        if (id >= 0)
            ids.append(id);
    }
    return ids;
}

void App::flushWorkerThreadsEvents()
{
    flushWorkerThreadsDeferredDeletes({m_networkThread, m_miscThread});
}

// Both durations are divided by 1000 to give milliseconds, so 250000 is logged as 250ms. The time
// without nested tasks is added only when it differs from the total.
void App::onTooSlowTask(QtTasksSpeedsTracker::TasksTree tasks, qint64 durationSingle, qint64 durationWithNestedTasks)
{
    logLine(QStringLiteral("PERFORMANCE WARNING: Too slow task (") + QtTasksSpeedsTracker::taskPath(tasks)
            + QStringLiteral("; duration: ") + QString::number(durationWithNestedTasks / 1000) + QStringLiteral("ms")
            + (durationSingle != durationWithNestedTasks
                   ? QStringLiteral("; excluding nested tasks: ") + QString::number(durationSingle / 1000)
                         + QStringLiteral("ms")
                   : QString())
            + QLatin1Char(')'));
}
