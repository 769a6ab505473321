/*
 * Builds the application's chain of modules step by step and takes it down again. When a module
 * finishes its start, onModuleInitializeRunning() passes its key to onModuleInitialized(), which
 * creates the modules that depend on it and appends them through keep() before the base class goes
 * on. m_byName finds modules by key, m_created keeps their order of creation, and
 * m_initializedModules tells which have really started. The engine and its sockets live in the
 * Network thread and the user interface in this object's thread, so objects are moved before they
 * are handed on. A stop runs initializeSelfBefore(false), then initializeSelfAfter(false), and
 * ends in finishDeinitialization().
 */
#include "appmodule.h"

#include "apprcmasterserveraddress.h"

#include <QDirIterator>
#include <QFile>
#include <QNetworkInformation>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include "appanalyticsmodule.h"
#include "appcommandline.h"
#include "appdownloadidreservation.h"
#include "appmiscdata.h"
#include "appmodulefactories.h"
#include "appfrontendchannelseam.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "qtlocalsocket.h"
#include "appremotebackendpartssourcesofengine.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremotefrontendservermodule.h"
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"
#include "downloads/cppqmldownloads.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"
#include "core/appmoduledenyshutdownifappactiveswitch.h"
#include "core/appmoduledenyshutdownswitch.h"
#include "incomingdownloadsmodule.h"
#include "appurlcallprocessor.h"
#include "uifrontendincomingdownloadsmodule.h"
#include "uifrontendincomingdownloadstools.h"
#include "qt/misc/qtsystemthememanager.h"
#include "qt/socket/qtlocalserver.h"
#include "qt/socket/qtsocketaddress.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "local/modules/appabstractuidirectlyconnectedfrontendmodule.h"
#include "appabstractuilxipcconnectedfrontendmodule.h"
#include "appremoteuifrontendsimpleasyncloadmanager.h"
#include "local/settings/appabstractuibackendautoshutdownpreventer.h"
#include "qt/misc/shutdown/qtappautoshutdownpreventcompositeobject.h"
#include "appmodulerestartmanager.h"
#include "appassociationsmanager.h"
#include "appintegrationmodule.h"
#include "appnetworkcore.h"
#include "appwebbrowsersintegration.h"
#include "appplaceholdermodule.h"
#include "appqmlmodule/appmainwindowpreparation.h"
#include "appqmlmodule/appqmlmodule.h"
#include "commonappcorehelper.h"
#include "qt/desktop/qtappsystemnotificationsmodule.h"
#include "windows/uwp/uwpapp.h"
#include "core/appautorunmanager.h"
#include "core/apppluginsmodule.h"
#include "core/appinstallmanager.h"
#include "core/appdownloadsnotifications.h"
#include "core/appnotificationsmodule.h"
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"
#include "core/appquitconfirmationuimanager.h"
#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"
#include "appcoreconfig.h"
#include "core/appportableversioncreator.h"
#include "core/appservicefilesarchiver.h"
#include "core/appthirdpartylibsinfos.h"
#include "core/appuserbugreporter.h"
#include "cppqmldonate.h"
#include "core/bannersmodule.h"
#include "core/pluginsbannersmanager.h"
#include "banners/cppqmlremotebanner.h"
#include "banners/remotebannerinfo.h"
#include "banners/remotebannersmanager.h"
#include "core/appuicoremodule.h"
#include "core/appuicore2module.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"
#include "core/linuxappautorunmanager.h"
#include "core/appcore.h"
#include "core/appcore2.h"
#include "core/appcustomprotocolurltranslator.h"
#include "core/downloadsmodulesapp.h"
#include "core/appfullshutdownmanager.h"
#include "core/appnetworkonlinestateforcedchecker.h"
#include "core/appsingleinstancemanagermodule.h"
#include "cppqmlmodule.h"
#include "cppqmlplugins.h"
#include "appuipluginsautoupdatemanager.h"
#include "update/apppluginsautoupdatemanager.h"
#include "qt/misc/complexdependencymanager.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolservermodule.h"
#include "appremotecontrolclientmodule.h"
#include "apprcclientloadmanager.h"
#include "apprcclientmanager.h"
#include "appsettingsmanager.h"
#include "desktopshell/appmiscuimodule.h"
#include "desktopshell/appsystemtrayiconmanager.h"
#include "applocalizationmanager.h"
#include "engine/dmcoremodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "power/dmcoreautoshutdownpreventer.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "qt/misc/downloadsruntimestoragesmanager.h"
#include "urlchecker.h"
#include <algorithm>
#include <utility>
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "inet/qt/download/complexnetworkcookiesprovider.h"
#include "portableversionmanager.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qt/misc/qtpythonmanager.h"
#include "qt/misc/shutdown/qtappautoshutdownmanager.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/file/qtthreadtasksperformer.h"
#include "appqsettings.h"
#include "appcommandline.h"
#include "qtapplogstream.h"
#include "appservicesaddress.h"
#include "appserverqueryhelper.h"
#include "qt/misc/urlschemes.h"
#include "appfeaturesmanager.h"
#include "qt/telemetry/qtapptelemetrymodule.h"
#include "qt/telemetry/qtapptelemetrysenderviawwwdownloads.h"
#include "updates/telemetry/appbackendtelemetrymodule.h"
#include "updates/telemetry/startedapptelemetrymodule.h"
#include "updates/selftest/appselftestmodule.h"
#include "updates/selftest/appselftestunit.h"
#include "app/qt/qttestunitlogmodel.h"
#include "support/cppqmlappselftest.h"
#include "updates/appupdatesmodule.h"
#include "updates/appupdatesmanager.h"
#include "updates/appupdatesparcelmanager.h"
#include "updates/imitation/appupdateimitationmodule.h"

using namespace AppModuleFactories;

namespace {

const char* const AppModuleLogPrefix = "[AppModule]: ";
// The telemetry modules have no name in the chain; they are kept under these.
const char* const TelemetryKey = "(telemetry)";
const char* const StartedTelemetryKey = "(started telemetry)";
// The leading parenthesis matters: keep() treats a key that begins with one as unnamed in the
// chain, so such a module is logged and can be looked up, but is not timed by the startup tracker.
const char* const SelfTestKey = "(self-test)";
// "thisVersionTasksPerformed": the hot-replaced files were looked for.
constexpr qint64 HotReplacedFilesRemovedTask = 0x8;
// "thisVersionTasksPerformed": finished downloads went back to Normal priority.
constexpr qint64 FinishedPrioritiesResetTask = 0x40;
// The longest the window's first frame holds the start's first passes back.
constexpr int HeldStartPassesLimitMs = 3000;

// The flag is written as a number: 1 for a start and 0 for a stop, as in "initializeSelfBefore(1)
// started".
void logStep(const char* step, bool init, const char* phase)
{
    OMX_LOG_DEFAULT << AppModuleLogPrefix << step << "(" << int(init) << ") " << phase;
}

} // namespace

AppModule::AppModule(QtTasksSpeedsTracker::RunningTask startupTask, QSharedPointer<CommonAppCoreHelper> coreHelper,
                     QSharedPointer<QtAppDelayedShutdownManager> delayedShutdownManager,
                     QSharedPointer<QtAppAutoShutdownManager> autoShutdownManager, QThread* networkThread,
                     QThread* miscThread, QObject* parent)
    : QtAbstractComplexModule(parent),
      m_startupContext(std::move(startupTask)),
      m_coreHelper(std::move(coreHelper)),
      m_delayedShutdownManager(std::move(delayedShutdownManager)),
      m_autoShutdownManager(std::move(autoShutdownManager)),
      m_networkThread(networkThread),
      m_miscThread(miscThread)
{
    // Done at construction, so the seam is filled before the first module of the chain is created.
    AppFrontendChannelSeam::fill();
}

AppModule::~AppModule()
{
    // After the application object has flushed the worker threads.
    m_engineMainThreadServices.clear();
}

// While the single instance module exists, its exit code counts. initializeSelfAfter(false) copies
// that code to m_requestedExitCode before it drops the module, so the answer stays the same after
// the teardown.
int AppModule::requestedExitCode() const
{
    return m_singleInstance ? m_singleInstance->exitCode() : m_requestedExitCode;
}

// A null name means a module without timing: it gets no entry in m_modulesNames and no connection,
// and the log falls back to its class name.
void AppModule::addModuleNamed(QtAbstractModule* module, const char* name)
{
    if (name) {
        // The name is stored before the connection is made, so the first signal from the module
        // already finds it.
        m_modulesNames.insert(module, QString::fromLatin1(name));
        // The connection has the default type. For a module that signals from another thread, the
        // slot therefore runs in this object's thread, where m_modulesNames and m_startupTask are
        // used without a lock.
        connect(module, &QtAbstractModule::initializeRunning, this,
                &AppModule::onModuleInitializeRunningDirectConnection);
    }
    // An unnamed module adds an empty string rather than nothing, here and in keep(), so the
    // positions in m_addedNames stay in step with the order of the chain.
    m_addedNames.append(name ? QString::fromLatin1(name) : QString());
    OMX_LOG_DEFAULT << AppModuleLogPrefix << "added module " << (name ? name : module->metaObject()->className());
    addModule(module);
}

// Registers a module in the key lookup, in the creation list and in the chain. The chain is given
// a bare pointer, so the shared pointers held here must outlive the module's place in it. A null
// thread leaves the module where it was created.
void AppModule::keep(const QString& name, const QSharedPointer<QtAbstractModule>& module, QThread* thread)
{
    // The move comes before the module joins the chain, because the chain may start it once it has
    // been added, and its start must already run in the right thread.
    if (thread)
        module->moveToThread(thread);
    m_byName.insert(name, module);
    m_created.append(module);
    // Kept in a local variable because addModuleNamed() below is given a bare pointer into these
    // bytes.
    const QByteArray latin = name.toLatin1();
    if (name.startsWith(QLatin1Char('('))) {
        // Unnamed in the chain: no timing, but the log still shows its place.
        OMX_LOG_DEFAULT << AppModuleLogPrefix << "added module " << name;
        m_addedNames.append(QString());
        addModule(module.data());
    } else {
        addModuleNamed(module.data(), latin.constData());
    }
}

void AppModule::addPlaceholder(const char* name, QThread* thread)
{
    const QString moduleName = QString::fromLatin1(name);
    keep(moduleName, threadAware(new AppPlaceholderModule(moduleName)), thread);
}

// Tells whether the module has finished its start, not merely whether it was created. An unknown
// key gives a null pointer and so false, which lets callers ask about modules that this launch
// mode does not have.
bool AppModule::isInitialized(const char* name) const
{
    const auto module = m_byName.value(QString::fromLatin1(name));
    return module && m_initializedModules.contains(module.data());
}

// The first step of a start and of a stop. A start resets what an earlier run left behind, reads
// the command line and puts one module into the chain; the others follow from
// onModuleInitialized(). A stop cuts the ties between modules while they are still running.
void AppModule::initializeSelfBefore(bool init)
{
    logStep("initializeSelfBefore", init, "started");
    if (init) {
        m_initializedModules.clear();
        m_pendingShutdownReason.clear();
        m_startPassesReleased = false;
        m_askingQuitConfirmation = false;
        m_urlTranslator = QSharedPointer<AppCustomProtocolUrlTranslator>::create();
        m_startupTask = QtTasksSpeedsTracker::RunningTask(
            m_startupContext.tracker(), m_startupContext.addSubTask(QStringLiteral("App Modules Init"), false));
        m_needRestart = false;
        // Registers this object with the delayed shutdown manager. The matching call with false is
        // in finishDeinitialization(), after the modules have been released.
        m_delayedShutdownManager->waitForObject(this, true);
        // The command line has to be parsed before the next lines ask it for an installation run.
        m_coreHelper->parseCommandLine();
        const auto commandLine = m_coreHelper->commandLine();
        if (commandLine->performInstall() || commandLine->performUninstall()) {
            // An installation run does its tasks and ends.
            AppInstallManager(m_coreHelper, QSharedPointer<AppAutorunManager>::create(
                                                std::make_unique<LinuxAppAutorunManager>()))
                .install(commandLine->performInstall());
            // No module is added on this path. With m_needExit set, initializeSelfAfter(true) also
            // skips the work meant for a running application.
            m_needExit = true;
        } else {
            // Registered by hand instead of through keep(), but with the same three records:
            // creation list, key and chain. Its successful start is what creates AppCore, so if it
            // fails or asks for an exit, nothing more is built.
            m_singleInstance = plain(new AppSingleInstanceManagerModule(m_coreHelper));
            m_created.append(m_singleInstance);
            m_byName.insert(QStringLiteral("AppSingleInstanceManagerModule"), m_singleInstance);
            addModuleNamed(m_singleInstance.data(), "AppSingleInstanceManagerModule");
        }
    } else {
        // The stop is timed as a task of its own. Without a tracker it gets an empty task
        // reference, and the later finishTask() calls are skipped by their own check of the
        // tracker.
        m_startupTask = QtTasksSpeedsTracker::RunningTask(
            m_startupContext.tracker(),
            m_startupContext.tracker() ? m_startupContext.tracker()->addTask(QStringLiteral("App Modules Deinit"), false)
                                       : QtTasksSpeedsTracker::TaskRef());
        // Null after an installation run, which never created the module.
        if (m_singleInstance)
            m_singleInstance->markAppShuttingDown();
        // A stop before the first page starts nothing that was held for it.
        m_startPassesReleased = true;
        // No question reaches a user interface or peer that is going away.
        for (const auto& [united, chooser] : std::exchange(m_joinedChoosers, {}))
            if (const auto strong = united.toStrongRef())
                strong->removeChooser(chooser);
        // Undoes the addProvider() made when RemoteFrontendServer started, while both sides still
        // exist. Both pointers are tested because a stop may come before either was created.
        if (m_frontendServer && m_frontendServer->cookiesProvider() && m_cookiesProvider)
            m_cookiesProvider->removeProvider(m_frontendServer->cookiesProvider());
        const auto restartManager = m_appCore ? m_appCore->restartManager() : nullptr;
        // A restart follows only if it was requested and the shutdown really runs for that reason.
        // With a restart requested but the application closing for "SelfTest", the names differ
        // and m_needRestart stays false. The reason is compared with the object name given in
        // createModulesAfterAppCore().
        m_needRestart = restartManager && restartManager->isRestartRequested()
                     && m_delayedShutdownManager->reason() == restartManager->objectName();
        // Read now, while the Qml module still has its window; after the teardown there would be
        // nothing left to ask.
        const QWindow* window = m_qml ? m_qml->mainWindow() : nullptr;
        m_mainWindowWasActive = window && window->isActive();
    }
    logStep("initializeSelfBefore", init, "finished");
    // Reported last: by now the first module is in the chain, or m_needExit has been set.
    onInitializeSelfBeforeFinished(init);
}

// Opens and closes one tracker task per named module. It serves starts and stops alike, since
// m_startupTask refers to "App Modules Init" during the one and "App Modules Deinit" during the
// other.
void AppModule::onModuleInitializeRunningDirectConnection(bool running, bool initializing)
{
    Q_UNUSED(initializing);
    const auto* module = qobject_cast<QtAbstractModule*>(sender());
    const QString name = m_modulesNames.value(const_cast<QtAbstractModule*>(module));
    const auto tracker = m_startupTask.tracker();
    // A module without a name, or a run without a tracker, is simply not timed.
    if (name.isEmpty() || !tracker)
        return;
    if (running)
        tracker->addTask(name, true, m_startupTask.task());
    else
        tracker->finishNamedTask(name);
}

// Hooks into the end of each module's start. The followers are created here, before the base class
// handles the same signal, so the chain already contains them when it moves on.
void AppModule::onModuleInitializeRunning(bool running, bool initializing)
{
    if (initializing && !running && currentModuleIndex() >= 0 && !m_created.isEmpty()) {
        QtAbstractModule* module = currentModule();
        // A module that failed or wants the application to exit is not recorded as started and
        // gets no followers. Branches that wait for it through isInitialized() stay closed as
        // well.
        if (!module->initFailed(true) && !module->needExit()) {
            m_initializedModules.insert(module);
            // The chain knows modules by pointer only, so the key is found by searching the
            // values. The search runs once per started module over a short list.
            for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it) {
                if (it.value().data() == module) {
                    onModuleInitialized(module, it.key());
                    // Leave right after the call: it may have inserted new modules into m_byName,
                    // and the iterator must not be used after that.
                    break;
                }
            }
        }
    }
    QtAbstractComplexModule::onModuleInitializeRunning(running, initializing);
}

// The dependency graph of the application, written as one branch per started module. A branch may
// use what the started module offers, and what it creates is appended to the end of the chain in
// the order of the keep() calls. The name refers to a key inside m_byName, so read it before the
// first keep() of a branch.
void AppModule::onModuleInitialized(QtAbstractModule* module, const QString& name)
{
    Q_UNUSED(module);
    const AppLaunchMode& mode = m_coreHelper->launchMode();
    if (name == QLatin1String("AppSingleInstanceManagerModule")) {
        // AppCore waits for the single instance module, so a second start that has to give way
        // builds none of the heavier modules.
        m_appCore = plain(new AppCore(m_coreHelper, m_startupContext.tracker()));
        keep(QStringLiteral("AppCore"), m_appCore, nullptr);
        m_analytics = threadAware(new AppAnalyticsModule);
        keep(QStringLiteral("AppAnalytics"), m_analytics, nullptr);
    } else if (name == QLatin1String("AppCore")) {
        createModulesAfterAppCore();
    } else if (name == QLatin1String("NetworkCore")) {
        m_cookiesProvider = threadAware(new ComplexNetworkCookiesProvider);
        // Moved before it is passed on, since the DownloadsModules that share it are placed in the
        // Network thread too. It starts without the frontend server's cookies; that provider is
        // added once RemoteFrontendServer runs.
        m_cookiesProvider->moveToThread(m_networkThread);
        m_downloadsModules = createDownloadsModules(
            *m_coreHelper, *m_networkCore, m_urlTranslator,
            QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(), m_cookiesProvider,
            m_appCore->downloadsModulesApp());
        keep(QStringLiteral("DownloadsModules"), m_downloadsModules, m_networkThread);
    } else if (name == QLatin1String("DownloadsModules")) {
        // The order here is the order of the chain: telemetry, incoming downloads, AppCore2,
        // banners and, for a user interface without an engine of its own, one client. connectMode
        // 1 takes the local socket client and 2 the remote control client.
        createTelemetry();
        m_incomingDownloads = plain(new IncomingDownloadsModule(m_networkCore->m_nextDownloadId));
        keep(QStringLiteral("IncomingDownloads"), m_incomingDownloads, nullptr);
        m_appCore2 = plain(new AppCore2(m_appCore, m_downloadsModules));
        keep(QStringLiteral("AppCore2"), m_appCore2, nullptr);
        if (mode.hasUi)
            keep(QStringLiteral("Banners"), plain(new BannersModule(m_appCore, m_downloadsModules)), nullptr);
        if (mode.hasUi && !mode.runsBackend && mode.connectMode == 1)
            createLocalSocketsClient();
        if (mode.hasUi && !mode.runsBackend && mode.connectMode == 2)
            createRemoteControlClient();
    } else if (name == QLatin1String(TelemetryKey)) {
        if (const auto features = m_coreHelper->featuresManager())
            features->addFeature(AppFeatures::Telemetry);
        // The Updates module has several prerequisites that may finish in different orders. Each
        // of their branches tries to create it, and the attempt made after the last of them
        // succeeds.
        tryCreateUpdates();
        tryCreateUpdatesImitation();
    } else if (name == QLatin1String("AppCore2")) {
        m_plugins = threadAware(new AppPluginsModule(m_appCore, m_appCore2, m_downloadsModules));
        // Plugins go ahead of the engine: createEngine() is called only from the branch that runs
        // once this module has started.
        keep(QStringLiteral("Plugins"), m_plugins, m_networkThread);
    } else if (name == QLatin1String("Plugins")) {
        if (mode.runsBackend)
            createEngine();
        // While the engine loads in the Network thread, this thread is free
        // for what the main window will wait for.
        if (mode.hasUi)
            AppMainWindowPreparation::prepareSoon(this);
        tryCreateUpdates();
    } else if (name == QLatin1String("DmCore")) {
        // The engine's objects exist from here on, so the connections to the rest of the
        // application are made first, before the modules that use them are added.
        wireEngine();
        if (!windowComesFirst())
            createBackendTelemetry();
        // A process that runs the engine but does not read it directly, so with connectMode other
        // than 0, still gets its user interface data through a socket client. The last test avoids
        // a second client.
        if (mode.hasUi && mode.connectMode != 0 && !m_localSocketsClient)
            createLocalSocketsClient();
        m_uiBackend = plain(new AppAbstractUiBackendModule(m_coreHelper, m_networkCore, m_downloadsModules, m_dmCore));
        // The directly connected frontend made next joins the backend's trackers
        // after its list model, so that both passes over the list run at once.
        m_uiBackend->setTrackersJoinedLater(windowComesFirst());
        // Added before createEngineServers(), so the backend precedes the servers in the chain. It
        // has not started yet at that call, which is why the server core first gets its sources
        // without the backend and receives the full set in the "UiBackend" branch.
        keep(QStringLiteral("UiBackend"), m_uiBackend, nullptr);
        if (!windowComesFirst())
            createEngineServers();
    } else if (name == QLatin1String("RemoteBackendServerCore")) {
        // Questions about merging downloads can now reach connected peers as well: the chooser of
        // the server core joins the engine's united one. This waits for the server core's start
        // and is skipped if the engine has no chooser.
        const auto engine = m_dmCore->m_downloadsModule;
        if (engine && engine->m_mergeOptionsChooser && m_serverCore->processorsManager)
            joinChooser(engine->m_mergeOptionsChooser, m_serverCore->processorsManager->mergeOptionsChooser());
    } else if (name == QLatin1String("RemoteControlServer")) {
        // When the window comes first, this server starts after the QML facade was made, so its
        // manager has to be handed over here. In the other order m_cppQml is still null, and
        // tryCreateCppQml() picks the manager up itself.
        const auto rcServer = m_byName.value(name).objectCast<AppRemoteControlServerModule>();
        if (rcServer && m_cppQml && m_cppQml->app())
            m_cppQml->app()->setRcServerManager(rcServer->serverManager());
    } else if (name == QLatin1String("RemoteBackendLocalSocketsServer")) {
        if (m_autoShutdownManager && m_localSocketsServer->preventer())
            m_autoShutdownManager->preventer()->addObject(m_localSocketsServer->preventer());
    } else if (name == QLatin1String("UiBackend")) {
        // The connections' parts are built over the backend's objects too.
        if (m_serverCore)
            m_serverCore->setSources(remotePartsSourcesOf(m_coreHelper.data(), m_dmCore.data(), m_uiBackend.data(),
                                                          m_networkCore.data(), m_downloadsModules,
                                                          m_incomingDownloads));
        if (m_autoShutdownManager && m_uiBackend->m_autoShutdownPreventer)
            m_autoShutdownManager->preventer()->addObject(m_uiBackend->m_autoShutdownPreventer);
        // connectMode 0 means that the frontend reads the backend's objects in this process. The
        // other modes create their frontend in the branch of the client that feeds it, under the
        // same "UiFrontend" key, so the later branches need not know which kind it is.
        if (mode.hasUi && mode.connectMode == 0) {
            m_uiFrontend = plain(new AppAbstractUiDirectlyConnectedFrontendModule(
                m_coreHelper, m_networkCore, m_dmCore, m_uiBackend,
                AppUiIncomingDownloads{m_incomingDownloads->requestsKeeper(), m_networkCore->m_nextDownloadId}));
            keep(QStringLiteral("UiFrontend"), m_uiFrontend, nullptr);
        }
    } else if (name == QLatin1String("LocalSocketsBackendClient")) {
        // Remembered now and joined to the user interface's own chooser later, in the "CppQml"
        // branch, because the facade does not exist yet.
        m_uiMergeOptionsChooser = m_localSocketsClient->mergeOptionsChooser;
        if (mode.hasUi && !m_uiFrontend) {
            // Released through deleteLater() rather than at once, so dropping the last reference
            // leaves the deletion to the event loop of the object's thread.
            const auto loadManager = QSharedPointer<AppRemoteUiFrontendSimpleAsyncLoadManager>(
                trackQObject(new AppRemoteUiFrontendSimpleAsyncLoadManager(m_localSocketsClient)),
                &QObject::deleteLater);
            m_uiFrontend = plain(new AppAbstractUiLxIpcConnectedFrontendModule(
                m_coreHelper, m_networkCore, m_localSocketsClient, loadManager,
                AppUiIncomingDownloads{m_incomingDownloads->requestsKeeper(), m_networkCore->m_nextDownloadId}));
            keep(QStringLiteral("UiFrontend"), m_uiFrontend, nullptr);
        }
    } else if (name == QLatin1String("RemoteControlClient")) {
        wireRemoteControlClient();
    } else if (name == QLatin1String("UiFrontend")) {
        tryCreateUpdates();
        // The engine's file deletion counts only where it runs in this process.
        QWeakPointer<AbstractDownloadsFilesRemover> filesRemover;
        // Without an engine here the weak pointer stays empty, and UiCore starts without a files
        // remover.
        if (m_dmCore && m_dmCore->m_downloadsModule)
            filesRemover = m_dmCore->m_downloadsModule->m_filesRemover;
        // UiCore and the incoming downloads module are created together once the frontend runs.
        // The plugin sources are set before keep(), so they are in place when UiCore starts.
        m_uiCore = plain(new AppUiCoreModule(m_uiFrontend ? m_uiFrontend->m_downloadsTracker : nullptr, filesRemover));
        if (m_plugins && m_plugins->pluginsManager() && m_uiFrontend)
            m_uiCore->setPluginsSources({m_uiFrontend->m_infosKeeper, m_uiFrontend->m_downloadsTracker,
                                         m_plugins->pluginsManager(), m_coreHelper->miscData()});
        keep(QStringLiteral("UiCore"), m_uiCore, nullptr);
        m_uiIncomingDownloads =
            plain(new UiFrontendIncomingDownloadsModule(m_coreHelper, m_incomingDownloads, m_uiFrontend));
        keep(QStringLiteral("UiFrontendIncomingDownloads"), m_uiIncomingDownloads, nullptr);
        tryCreateUpdatesImitation();
    } else if (name == QLatin1String("UiCore")) {
        // The guard is offered to the shutdown switch only after UiCore has started, and only if
        // both sides exist.
        if (m_appCore->denyShutdownSwitch() && m_uiCore->shutdownGuard())
            m_appCore->denyShutdownSwitch()->addObject(m_uiCore->shutdownGuard());
    } else if (name == QLatin1String("Updates")) {
        handStatisticsToOnlineChecker();
        tryCreateUpdatesImitation();
    } else if (name == QLatin1String("UpdatesImitation")) {
        handStatisticsToOnlineChecker();
    } else if (name == QLatin1String("UiFrontendIncomingDownloads")) {
        const auto& request = m_coreHelper->commandLine()->newDownloadsRequest();
        // Downloads named on the command line join those requested since the start, and then the
        // processor is set for all of them. An empty request is not queued.
        if (!request.downloads.isEmpty())
            m_pendingDownloadsRequests.append(request);
        m_pendingDownloadsRequests.setReady(incomingDownloadsProcessor());
        keep(QStringLiteral("UiCore2"), plain(new AppUiCore2Module(m_coreHelper, m_uiIncomingDownloads)), nullptr);
        auto localServer = QSharedPointer<QtLocalServer>(trackQObject(new QtLocalServer), &QObject::deleteLater);
        m_frontendServer = plain(new AppRemoteFrontendServerModule(
            localServer, 0, false, false, QtSocketAddress(AppRemoteFrontendServerModule::defaultServerName()),
            m_uiIncomingDownloads, m_uiFrontend, m_networkCore->m_nextDownloadId));
        // The server can be reached before the QML facade is created. A request that arrives that
        // early is logged and does nothing more, because m_cppQml is still null.
        connect(m_frontendServer.data(), &AppRemoteFrontendServerModule::activateMainWindow, this, [this] {
            OMX_LOG_DEFAULT << AppModuleLogPrefix << "another start asks for the main window";
            if (m_cppQml && m_cppQml->app())
                emit m_cppQml->app()->activateRequested();
        });
        keep(QStringLiteral("RemoteFrontendServer"), m_frontendServer, nullptr);
        if (m_coreHelper->selfTestMode())
            keep(QString::fromLatin1(SelfTestKey),
                 plain(new AppSelfTestModule(nullptr, m_appCore, m_downloadsModules, m_uiFrontend)), nullptr);
    } else if (name == QLatin1String("RemoteFrontendServer") || name == QLatin1String(SelfTestKey)) {
        // Two keys share this branch. The cookies provider is added for the frontend server only,
        // while both try to create the facade, which in self-test mode needs both modules.
        if (name == QLatin1String("RemoteFrontendServer") && m_frontendServer->cookiesProvider() && m_cookiesProvider)
            m_cookiesProvider->addProvider(m_frontendServer->cookiesProvider());
        tryCreateCppQml();
    } else if (name == QLatin1String("CppQml")) {
        // The cast gives null if the facade's downloads are of another type, and then the chooser
        // is not joined. The united chooser was noted earlier, from the engine or from the socket
        // client, depending on the launch mode.
        const auto* downloads = qobject_cast<CppQmlDownloads*>(m_cppQml->app()->downloads());
        if (const auto united = m_uiMergeOptionsChooser.toStrongRef(); united && downloads)
            joinChooser(united, downloads->sharedMergeOptionsChooser());
        // The remote control modules are looked up by key because they exist only in some launch
        // modes; a missing one is passed as a null pointer.
        m_qml = plain(new AppQmlModule(m_appCore, m_cppQml, m_byName.value(QStringLiteral("UiFrontend")),
                                       m_byName.value(QStringLiteral("RemoteControlCore")),
                                       m_byName.value(QStringLiteral("RemoteControlServer"))));
        keep(QStringLiteral("Qml"), m_qml, nullptr);
    } else if (name == QLatin1String("Qml")) {
        m_cppQml->notifyQmlUiLoaded();
        connectUpdatesParcel();
        if (QWindow* window = m_qml->mainWindow()) {
            // The window is the sender, so the bare pointer stays valid whenever the lambda runs.
            // The shutdown switch is held weakly, so this connection does not keep AppCore's
            // object alive during a stop.
            connect(window, &QWindow::activeChanged, this,
                    [window, deny = QWeakPointer<AppModuleDenyShutdownSwitch>(m_appCore->denyShutdownSwitch())] {
                        if (const auto strong = deny.toStrongRef(); strong && strong->ifAppActiveSwitch())
                            strong->ifAppActiveSwitch()->onAppActiveStateChanged(window->isActive());
                    });
        }
        // MiscUi is appended ahead of the engine's servers and the backend telemetry, so the tray
        // and its actions do not wait for them.
        createMiscUi();
        // The window shows the list without them; peers connect a moment later.
        if (windowComesFirst()) {
            createEngineServers();
            createBackendTelemetry();
        }
        // Two paths lead to releaseHeldStartPasses(): the window's first swapped frame, through
        // hideStartupWindow(), and the timer below. If the frame comes after 200 ms, the passes
        // start then and the timer's call at 3000 ms finds the flag set and returns.
        replaceStartupWindow();
        // A window that never swaps a frame (hidden by its desktop) holds nothing back for long.
        QTimer::singleShot(HeldStartPassesLimitMs, this, [this] { releaseHeldStartPasses(); });
    } else if (name == QLatin1String("MiscUi")) {
        m_systemNotifications = plain(new QtAppSystemNotificationsModule);
        if (m_storeFeatures && m_storeFeatures->features())
            m_systemNotifications->setAppUserModelId(L"Veltrane", m_storeFeatures->features());
        // The tray icon is passed on only if the desktop shows a tray. This is done before the
        // notifications module joins the chain, so its start already knows the icon.
        const auto miscUi = m_byName.value(QStringLiteral("MiscUi")).objectCast<AppMiscUiModule>();
        if (miscUi && miscUi->trayIconManager() && miscUi->trayIconManager()->desktopShowsTray())
            m_systemNotifications->setTrayIcon(miscUi->trayIconManager()->trayIcon().data());
        keep(QStringLiteral("SystemNotifications"), m_systemNotifications, nullptr);
    } else if (name == QLatin1String("SystemNotifications")) {
        // The manager's signals are wired before the module that produces the notifications is
        // created.
        wireSystemNotifications();
        // The processor is passed as a function and not as a pointer, so it is looked up at the
        // moment of use and can be null by then.
        keep(QStringLiteral("Notifications"),
             plain(new AppNotificationsModule(m_coreHelper, m_systemNotifications, m_uiFrontend,
                                              [this] { return incomingDownloadsProcessor(); })),
             nullptr);
        // The Updates module's word that this run replaced the previous major version.
        if (m_updates)
            m_updates->checkPreviousVersionNow();
        // Read after checkPreviousVersionNow(), because Updates may have been told to put that
        // check off until the window is shown. Reading the flag earlier could give the telemetry a
        // false that is merely not yet known.
        const bool replacedPreviousVersion = m_updates && m_updates->replacedPreviousVersion;
        keep(QString::fromLatin1(StartedTelemetryKey),
             plain(new StartedAppTelemetryModule(m_appCore, telemetryModule(), replacedPreviousVersion)), nullptr);
    } else if (name == QLatin1String("Notifications")) {
        const auto notifications = m_byName.value(name).objectCast<AppNotificationsModule>();
        if (notifications && notifications->downloadsNotifications() && m_cppQml && m_cppQml->app()) {
            // The ids become doubles, the number type of QML. A double holds whole numbers exactly
            // up to 9007199254740992 (2 to the power of 53), so ids below that arrive unchanged.
            connect(notifications->downloadsNotifications().data(), &AppDownloadsNotifications::highlightDownloads,
                    m_cppQml->app(), [app = m_cppQml->app()](const QList<qint64>& ids) {
                        emit app->highlightDownloads(QList<double>(ids.cbegin(), ids.cend()));
                    });
        }
    }
}

// Arranges the change from the waiting window to the main one. With no waiting window, or a main
// window that is missing or not visible, there is no frame to wait for, so hideStartupWindow()
// runs at once and releases the held passes too.
void AppModule::replaceStartupWindow()
{
    auto* window = qobject_cast<QQuickWindow*>(m_qml ? m_qml->mainWindow() : nullptr);
    if (!m_startupWindow || !window || !window->isVisible()) {
        hideStartupWindow();
        return;
    }
    // Swapped in the render thread; the waiting window goes in this one.
    m_startupWindowReplacement = connect(window, &QQuickWindow::frameSwapped, this, &AppModule::hideStartupWindow,
                                         Qt::QueuedConnection);
}

// May run more than once: directly, from a swapped frame and again during the stop. Each part
// tolerates that: the disconnect does nothing without a connection, the passes are guarded by a
// flag, and m_startupWindow is emptied when it is first taken.
void AppModule::hideStartupWindow()
{
    disconnect(m_startupWindowReplacement);
    releaseHeldStartPasses();
    // Taken out of the member before use, so a repeated call finds null. QPointer also turns null
    // by itself if the window was destroyed meanwhile.
    if (const QPointer<QWindow> window = std::exchange(m_startupWindow, nullptr)) {
        window->hide();
        OMX_LOG_DEFAULT << AppModuleLogPrefix << "the waiting window is hidden";
    }
}

// Starts the work that was put off so that the window could appear sooner. The flag is cleared
// only by a new start, so the work is released once per run. A stop sets the flag first, and its
// later call to hideStartupWindow() therefore starts nothing.
void AppModule::releaseHeldStartPasses()
{
    if (std::exchange(m_startPassesReleased, true))
        return;
    if (m_updates)
        m_updates->checkPreviousVersionNow();
    // The counterpart of setStartPassesHeldAtStart() in createEngine(). When the window does not
    // come first the engine was told not to hold its passes.
    if (m_dmCore)
        m_dmCore->releaseStartPasses();
    // Damage found now is restored at the next start, as the check at the opening would have.
    const auto restartManager = m_appCore ? m_appCore->restartManager().toWeakRef() : QWeakPointer<AppModuleRestartManager>();
    // The check may end after the modules are gone. The restart manager is held weakly, so a late
    // result is then ignored instead of keeping the manager alive.
    m_coreHelper->checkDatabaseLater([restartManager] {
        if (const auto manager = restartManager.toStrongRef())
            manager->requestShutdown(true, true);
    });
}

// Connects the tray and menu actions to the QML facade. The wiring needs m_cppQml and m_qml, so it
// is called from the "Qml" branch, when both exist.
void AppModule::createMiscUi()
{
    auto miscUi = plain(new AppMiscUiModule(m_appCore, m_dmCore, m_uiFrontend, m_cppQml, m_qml));
    keep(QStringLiteral("MiscUi"), miscUi, nullptr);
    // Queued, so the shutdown begins after the code that emitted the signal has returned. The slot
    // takes the reason from the sender's object name.
    connect(miscUi.data(), &AppMiscUiModule::quitRequested, this, &AppModule::shutdownAppWithConfirmationByConnection,
            Qt::QueuedConnection);
    CppQmlApp* app = m_cppQml ? m_cppQml->app() : nullptr;
    if (app) {
        // The facade is the receiver in this group, so the connections end with it. Without a
        // facade the actions stay unconnected, while quitting above still works.
        connect(miscUi.data(), &AppMiscUiModule::setMainWindowForegroundRequested, app,
                &CppQmlApp::setMainWindowForegroundRequested);
        connect(miscUi.data(), &AppMiscUiModule::showMainWindowRequested, app, &CppQmlApp::activateRequested);
        connect(miscUi.data(), &AppMiscUiModule::createDownloadRequested, app, &CppQmlApp::createDownloadRequested);
        connect(miscUi.data(), &AppMiscUiModule::showAboutRequested, app, &CppQmlApp::showAboutRequested);
        connect(miscUi.data(), &AppMiscUiModule::checkForUpdatesRequested, app, &CppQmlApp::checkForUpdatesRequested);
        connect(miscUi.data(), &AppMiscUiModule::preferencesRequested, app, &CppQmlApp::showPreferencesRequested);
    }
    if (const auto localization = m_coreHelper->localizationManager()) {
        // The module is the context object of this lambda: Qt drops the connection when it dies,
        // so the captured bare pointer is not used after that. The tray manager is asked for at
        // each change of language, since it may be null.
        connect(localization.data(), &AppLocalizationManager::translationsLoaded, miscUi.data(), [module = miscUi.data()] {
            if (const auto tray = module->trayIconManager())
                tray->updateTrayMenuStrings();
        });
    }
}

// Links the notifications to the window's activity and to clicks. It does nothing unless manager,
// window and facade are all present, so a run without a main window is left unwired.
void AppModule::wireSystemNotifications()
{
    const auto manager = m_systemNotifications->manager();
    QWindow* window = m_qml ? m_qml->mainWindow() : nullptr;
    CppQmlApp* app = m_cppQml ? m_cppQml->app() : nullptr;
    if (!manager || !window || !app)
        return;
    connect(window, &QWindow::activeChanged, manager.data(),
            [window, manager = manager.data()] { manager->onMainWindowStateChanged(window->isActive()); });
    // A click sends two requests in this order: first to show the window, then to bring it to the
    // foreground.
    connect(manager.data(), &QtAppSystemNotificationsManager::clicked, app, [app] {
        emit app->activateRequested();
        emit app->setMainWindowForegroundRequested();
    });
}

// Creates what needs AppCore's objects: NetworkCore first, then the system integration and, where
// the launch mode calls for it, the remote control core. NetworkCore's own start later leads on to
// the downloads modules.
void AppModule::createModulesAfterAppCore()
{
    const AppLaunchMode& mode = m_coreHelper->launchMode();
    if (const auto restartManager = m_appCore->restartManager()) {
        restartManager->setObjectName(QStringLiteral("RestartManager"));
        connect(restartManager.data(), &AppModuleRestartManager::shutdownRequested, this, [this](bool byUser) {
            // Must equal the object name set above, because initializeSelfBefore(false) compares
            // the shutdown's reason with that name. If the two differ, a requested restart ends as
            // a plain exit.
            const QString reason = QStringLiteral("RestartManager");
            if (byUser)
                shutdownAppWithConfirmation(reason);
            else
                shutdownAppWithoutConfirmation(reason);
        });
    }
    // A requested shutdown aborts the media work right away instead of waiting for it to finish.
    if (const auto ffmpeg = m_coreHelper->ffmpegManager())
        connect(m_delayedShutdownManager.data(), &QtAppDelayedShutdownManager::shutdownRequested, ffmpeg.data(),
                &QtFfmpegManager::abortAll);
    if (const auto python = m_coreHelper->pythonManager())
        python->moveToThread(m_miscThread);
    // The Qt backend is a single instance for the whole process, so it is loaded only if nothing
    // has done so yet, for example when this object is started a second time.
    if (!QNetworkInformation::instance())
        QNetworkInformation::load(QNetworkInformation::Feature::Reachability);

    m_networkCore = threadAware(new AppNetworkCore(m_coreHelper));
    keep(QStringLiteral("NetworkCore"), m_networkCore, m_networkThread);
    keep(QStringLiteral("AppIntegration"), threadAware(new AppIntegrationModule(m_coreHelper)), m_miscThread);
    // Needed on both sides of remote control: by an engine process that serves it, and by a user
    // interface with connectMode 2 that connects to one. Other modes have no "RemoteControlCore"
    // key, and later lookups of it give null.
    if ((mode.runsBackend && mode.remoteControlServer) || (mode.hasUi && mode.connectMode == 2)) {
        // The address settings are read before the core is created, so it starts with the
        // configured values.
        if (const auto ini = m_coreHelper->qsettings())
            AppRcMasterServerAddress::readSettings(*ini);
        AppRemoteControlCoreModule::AppCoreSources rcSources{m_coreHelper->settingsManager(), m_coreHelper->miscData()};
        keep(QStringLiteral("RemoteControlCore"),
             threadAware(new AppRemoteControlCoreModule(rcSources, m_networkCore, m_analytics.toWeakRef())),
             m_networkThread);
    }
}

// Gathers the engine's inputs and appends it to the chain. It relies on AppCore, NetworkCore and
// DownloadsModules, which have all started by the time the "Plugins" branch calls it.
void AppModule::createEngine()
{
    // Its check download's sockets live in the Network thread: it must die there.
    m_onlineStateChecker = threadAware(new AppNetworkOnlineStateForcedChecker(m_downloadsModules->tools(),
                                                                                m_coreHelper->serverQueryHelper()));
    m_onlineStateChecker->moveToThread(m_networkThread);
    DmCoreInputs inputs;
    inputs.errorsReportUrl =
        errorsReportUrlWithQuery(*m_coreHelper, AppServicesAddress::url(QStringLiteral("dlerrorreport")));
    inputs.onlineStateChecker = m_onlineStateChecker;
    inputs.urlTranslator = m_urlTranslator;
    inputs.batteryInfo = m_appCore->batteryInfo();
    // The analytics input keeps its default when there is no analytics module.
    if (m_analytics)
        inputs.analytics = m_analytics->analytics();
    m_dmCore = createDmCore(*m_coreHelper, *m_networkCore, m_downloadsModules, inputs);
    // Set before keep(), because the engine may begin its start as soon as it is in the chain.
    m_dmCore->setStartPassesHeldAtStart(windowComesFirst());
    keep(QStringLiteral("DmCore"), m_dmCore, m_networkThread);
    // The engine dies in the Network thread; the main thread's services it
    // shares must not lose their last owner there (a socket notifier deleted
    // from another thread stays in this thread's dispatcher).
    const auto& h = *m_coreHelper;
    const QList<QSharedPointer<QObject>> shared = {
        h.fileSystemWatcher(), h.storagesMonitor(), h.forbiddenStoragesManager(), h.storagesRefresher()};
    // Only services of this object's thread need the extra reference. m_engineMainThreadServices
    // is emptied in the destructor, so if the engine lets go last in its own thread, this list
    // still owns them and they are deleted here.
    for (const auto& service : shared)
        if (service && service->thread() == thread())
            m_engineMainThreadServices.append(service);
}

// Either the launch mode or the saved setting is enough. wireEngine() and createEngineServers()
// both ask here, so the engine is prepared for peers exactly when the local server is going to be
// made.
bool AppModule::servesLocalSockets() const
{
    const auto settings = m_coreHelper->qsettings();
    return m_coreHelper->launchMode().localSocketsServer || (settings && settings->localSocketsServer());
}

bool AppModule::windowComesFirst() const
{
    // Only a window whose frontend reads this process's engine directly can
    // show its list before the engine's servers and first passes run.
    const AppLaunchMode& mode = m_coreHelper->launchMode();
    // The one switch between the two start orders. With an engine, a user interface and
    // connectMode 0 it is true: the servers, the backend telemetry, the engine's first passes and
    // the check for a previous version wait. With connectMode 1, or without a user interface, it
    // is false and they run in the usual order. Ask here instead of repeating the test, so that
    // the places agree.
    return mode.runsBackend && mode.hasUi && mode.connectMode == 0;
}

void AppModule::createBackendTelemetry()
{
    // Placed in the Network thread beside the engine it reads. The telemetry module is looked up
    // by key and may be null.
    keep(QStringLiteral("AppBackendTelemetryModule"),
         threadAware(new AppBackendTelemetryModule(m_appCore, telemetryModule(), m_dmCore)), m_networkThread);
}

// Makes the shared server core and then the servers that use it, up to two: one for local sockets
// and one for remote control. It is called from the "DmCore" branch, or from "Qml" when the window
// comes first.
void AppModule::createEngineServers()
{
    const AppLaunchMode& mode = m_coreHelper->launchMode();
    // Without an engine, or with neither kind of server wanted, nothing is created and
    // m_serverCore stays null, which the other branches test for.
    if (!mode.runsBackend || !(servesLocalSockets() || mode.remoteControlServer))
        return;
    // Made before the backend has started, the backend's part of the sources follows then.
    const bool backendStarted = isInitialized("UiBackend");
    m_serverCore = threadAware(
        new AppRemoteBackendServerCoreModule(
            remotePartsSourcesOf(m_coreHelper.data(), m_dmCore.data(), backendStarted ? m_uiBackend.data() : nullptr,
                                 m_networkCore.data(), m_downloadsModules, m_incomingDownloads)));
    // The reason a peer's shutdown request gives in the log.
    m_serverCore->setObjectName(QStringLiteral("RemoteBackendServerCore"));
    // A peer's request ends the application without a question, as the user who could answer may
    // not be at this machine. The slot reads the object name set above as the reason.
    connect(m_serverCore.data(), &AppRemoteBackendServerCoreModule::serverShutdownRequested, this,
            &AppModule::shutdownAppWithoutConfirmationByConnection);
    keep(QStringLiteral("RemoteBackendServerCore"), m_serverCore, m_networkThread);
    if (servesLocalSockets()) {
        auto localServer = QSharedPointer<QtLocalServer>(trackQObject(new QtLocalServer), &QObject::deleteLater);
        // The server object has to live in the thread of the module that will use it, and Qt lets
        // an object be moved only from its current thread, so it is moved here, right after its
        // creation.
        localServer->moveToThread(m_networkThread);
        m_localSocketsServer = threadAware(new AppRemoteBackendServerModule(
            m_serverCore, 0, false, false, localServer,
            QtSocketAddress(AppRemoteBackendServerModule::localServerName()), true, false, nullptr));
        keep(QStringLiteral("RemoteBackendLocalSocketsServer"), m_localSocketsServer, m_networkThread);
    }
    if (mode.remoteControlServer) {
        const auto rcCore = m_byName.value(QStringLiteral("RemoteControlCore")).objectCast<AppRemoteControlCoreModule>();
        // Placed in the remote control core's thread so that the two share one. If the core is
        // missing, the Network thread is the fallback.
        keep(QStringLiteral("RemoteControlServer"),
             threadAware(new AppRemoteControlServerModule(
                 AppRemoteControlCoreModule::AppCoreSources{m_coreHelper->settingsManager(), m_coreHelper->miscData()},
                 m_serverCore, rcCore)),
             rcCore ? rcCore->thread() : m_networkThread);
    }
}

void AppModule::createLocalSocketsClient()
{
    // The socket is connected and read in the client module's thread.
    auto socket = QSharedPointer<QtLocalSocket>(trackQObject(new QtLocalSocket), &QObject::deleteLater);
    socket->moveToThread(m_networkThread);
    // The module lives in the Network thread but is also told this object's thread, where the
    // frontend reads its data. The launch mode goes in as a copy of its own.
    m_localSocketsClient = threadAware(new AppRemoteBackendClientModule(
        QSharedPointer<AppLaunchMode>::create(m_coreHelper->launchMode()), socket, 0, false, false, true, false,
        QtSocketAddress(AppRemoteBackendServerModule::localServerName()), thread()));
    keep(QStringLiteral("LocalSocketsBackendClient"), m_localSocketsClient, m_networkThread);
}

// The counterpart of createLocalSocketsClient() for connectMode 2. Once the module has started,
// wireRemoteControlClient() does the rest.
void AppModule::createRemoteControlClient()
{
    const auto rcCore = m_byName.value(QStringLiteral("RemoteControlCore")).objectCast<AppRemoteControlCoreModule>();
    AppRemoteControlClientModule::AppCoreSources sources{
        QSharedPointer<AppLaunchMode>::create(m_coreHelper->launchMode()), m_appCore->rcPasswords()};
    keep(QStringLiteral("RemoteControlClient"),
         threadAware(new AppRemoteControlClientModule(sources, rcCore, thread())),
         rcCore ? rcCore->thread() : m_networkThread);
}

// Turns the started client into the source of the user interface. If one of its managers is
// missing it returns early, and no "UiFrontend" is added, so the modules that follow from that key
// are not created either.
void AppModule::wireRemoteControlClient()
{
    const auto client =
        m_byName.value(QStringLiteral("RemoteControlClient")).objectCast<AppRemoteControlClientModule>();
    if (!client || !client->clientManager || !client->loadManager)
        return;
    // Copied so that the lambda below carries its own value and a reconnect goes to the same
    // remote application.
    const QString remoteId = m_coreHelper->launchMode().remoteAppId;
    // A connection whose data had been ready ends: start again as its client.
    connect(client.data(), &AppRemoteControlClientModule::hotRestartRequired, this,
            [this, remoteId] { connectToRemoteApp(remoteId); });
    connect(client.data(), &AppRemoteControlClientModule::cancelLoadRequested, this,
            &AppModule::disconnectFromRemoteApp);
    m_uiFrontend = plain(new AppAbstractUiLxIpcConnectedFrontendModule(
        m_coreHelper, m_networkCore, client->backendClientModule, client->loadManager,
        AppUiIncomingDownloads{m_incomingDownloads->requestsKeeper(), m_networkCore->m_nextDownloadId}));
    keep(QStringLiteral("UiFrontend"), m_uiFrontend, nullptr);
    // Comes last, when the restart and cancel signals are connected and the frontend is in the
    // chain, so nothing the connection reports finds them missing.
    client->clientManager->connectToServer(remoteId);
}

// Adds one more place where the question of merging downloads can be answered. Either pointer may
// be null, and then nothing is joined.
void AppModule::joinChooser(const QSharedPointer<UnitedDownloadsMergeOptionsChooser>& united,
                            const QSharedPointer<AbstractDownloadsMergeOptionsChooser>& chooser)
{
    if (!united || !chooser)
        return;
    united->addChooser(chooser);
    // Noted so that initializeSelfBefore(false) can take the chooser out again. The united chooser
    // is held weakly and does not outlive its owner because of this list, while the added one is
    // kept until it has been removed.
    m_joinedChoosers.append({united.toWeakRef(), chooser});
}

// Connects the started engine with the objects of the other modules. It does nothing if the engine
// has no downloads module.
void AppModule::wireEngine()
{
    const AppLaunchMode& mode = m_coreHelper->launchMode();
    DmCoreDownloadsModule* engine = m_dmCore->m_downloadsModule.data();
    if (!engine)
        return;
    if (const auto urlChecker = m_coreHelper->urlChecker())
        urlChecker->setEngineTools(engine->m_nonDlThreadTools);
    // The merge manager is reached through an invocation in its own thread. The lambda holds a
    // shared pointer, so the manager still exists when the call is carried out.
    if (mode.runsBackend && (servesLocalSockets() || mode.remoteControlServer) && engine->m_mergeManager) {
        QMetaObject::invokeMethod(engine->m_mergeManager.data(),
                                  [manager = engine->m_mergeManager] { manager->setAbortTimeout(120000); });
    }
    // Only a directly connected user interface takes the engine's chooser. One fed by a socket
    // client gets that client's chooser in the "LocalSocketsBackendClient" branch.
    if (mode.hasUi && mode.connectMode == 0)
        m_uiMergeOptionsChooser = engine->m_mergeOptionsChooser;
    const auto miscData = m_coreHelper->miscData();
    // Both the downloads and the disk tasks can hold back an automatic shutdown. Leaving one out
    // would let the machine go down while its work is still running.
    if (m_autoShutdownManager) {
        m_autoShutdownManager->preventer()->addObject(engine->m_autoShutdownPreventer);
        if (const auto diskTasks = m_dmCore->m_miscDiskTasksModule)
            m_autoShutdownManager->preventer()->addObject(diskTasks->m_autoShutdownPreventer);
    }
    // Ids stay unique across runs: the next start's counter begins above them.
    if (engine->m_downloadsManager && miscData) {
        // Owned by the lambda, so the reservation lives exactly as long as the connection. With
        // this object as the context, the ids are recorded in its thread.
        const auto reservation = QSharedPointer<AppDownloadIdReservation>::create(miscData);
        connect(engine->m_downloadsManager.data(), &AbstractDownloadsManager::added, this,
                [reservation](const QList<qint64>& ids) { reservation->added(ids); });
    }
}

void AppModule::createTelemetry()
{
    QUrl base = AppServicesAddress::url(QStringLiteral("vlt6/checkupdate/"));
    if (const auto helper = m_coreHelper->serverQueryHelper())
        base = appendUrlQuery(base, helper->commonQuery(AppServerQueryHelper::QueryPartAll), QUrl::StrictMode);
    // The sender is moved to the Network thread first and then given to the module, which is
    // placed there too. It uses the downloads tools, so this must not run before DownloadsModules
    // has started.
    auto sender = std::unique_ptr<QtAppTelemetrySender>(trackQObject(new QtAppTelemetrySenderViaWwwDownloads(
        m_coreHelper->startTime(), base, m_downloadsModules->tools())));
    sender->moveToThread(m_networkThread);
    keep(QString::fromLatin1(TelemetryKey), threadAware(new QtAppTelemetryModule(std::move(sender))),
         m_networkThread);
}

// Gives null if the module was not created, so callers test the result before using it.
QSharedPointer<QtAppTelemetryModule> AppModule::telemetryModule() const
{
    return m_byName.value(QString::fromLatin1(TelemetryKey)).objectCast<QtAppTelemetryModule>();
}

// Creates Updates once, when its last prerequisite has started. For a directly connected user
// interface the attempts after telemetry and after Plugins return early, since "UiFrontend" has
// not started, and the one from the "UiFrontend" branch goes through. The key test at the top
// makes later calls harmless.
void AppModule::tryCreateUpdates()
{
    if (!m_coreHelper->launchMode().hasUi || m_byName.contains(QStringLiteral("Updates")))
        return;
    if (!isInitialized(TelemetryKey) || !isInitialized("UiFrontend") || !isInitialized("Plugins"))
        return;
    AppUpdatesModule::Sources sources;
    sources.core = m_coreHelper;
    sources.moduleManager = m_appCore->moduleManager();
    sources.downloadFactory = m_downloadsModules->downloadFactory();
    if (const auto telemetry = telemetryModule()) {
        sources.telemetry = telemetry->m_sender;
        sources.nextTelemetryEventId = telemetry->m_itemIdCounter;
    }
    // The statistics combine the engine's part, which is null in a process without an engine, with
    // the plugins and the frontend. The plugins' helper is passed as a weak pointer, empty if
    // there is no such module.
    sources.stats = StatsToSendWithAutoUpdate::sourcesOf(
        *m_coreHelper, m_dmCore.data(),
        StatsToSendWithAutoUpdate::pluginsInfosOf(m_plugins ? m_plugins->infosHelper().toWeakRef()
                                                            : QWeakPointer<AppAbstractPluginsInfosHelper>()),
        m_uiFrontend.data());
    // When the window comes first, the check for a previous version is left to
    // releaseHeldStartPasses() or to the "SystemNotifications" branch, whichever runs earlier.
    sources.previousVersionCheckLater = windowComesFirst();
    m_updates = plain(new AppUpdatesModule(sources));
    keep(QStringLiteral("Updates"), m_updates, nullptr);
}

// Works like tryCreateUpdates(), but waits for Updates itself as well, whose object it uses as a
// source. It can therefore succeed only after that module has started.
void AppModule::tryCreateUpdatesImitation()
{
    if (!m_coreHelper->launchMode().hasUi || m_byName.contains(QStringLiteral("UpdatesImitation")))
        return;
    if (!isInitialized("Updates") || !isInitialized("UiFrontend") || !isInitialized("Plugins"))
        return;
    AppUpdateImitationModule::Sources sources;
    sources.updatesModule = m_updates;
    sources.imitation.queryHelper = m_coreHelper->serverQueryHelper();
    sources.imitation.miscData = m_coreHelper->miscData();
    sources.imitation.memDownloader = m_downloadsModules->easyWwwMemDownloader();
    const auto portable = m_coreHelper->portableVersionManager();
    sources.imitation.portable = portable && portable->isPortable();
    sources.checks.miscData = m_coreHelper->miscData();
    keep(QStringLiteral("UpdatesImitation"), plain(new AppUpdateImitationModule(sources)), nullptr);
}

void AppModule::handStatisticsToOnlineChecker()
{
    // The checker reads it in the Network thread: it is set there.
    if (!m_onlineStateChecker || !m_updates)
        return;
    // The checker is also the context of the call, so Qt drops the call if the checker is deleted
    // before it runs, and the bare pointer is not touched. The statistics are passed weakly and
    // remain owned by the Updates module.
    QMetaObject::invokeMethod(m_onlineStateChecker.data(),
                              [checker = m_onlineStateChecker.data(), stats = m_updates->stats.toWeakRef()] {
                                  checker->setUpdateStatistics(stats);
                              });
}

// Lets what an update check brings along reach the user interface: the donation prompt and a
// remote banner. It waits for the Qml module, so both receivers exist if this mode has them.
void AppModule::connectUpdatesParcel()
{
    if (!m_updates || !m_updates->parcelManager)
        return;
    if (m_cppQml && m_cppQml->app())
        connect(m_updates->parcelManager.data(), &AppUpdatesParcelManager::showDonate, m_cppQml->app(),
                &CppQmlApp::enableShowDonate);
    const auto banners = m_byName.value(QStringLiteral("Banners")).objectCast<BannersModule>();
    if (const auto manager = banners ? banners->remoteBannersManager() : nullptr)
        connect(m_updates->parcelManager.data(), &AppUpdatesParcelManager::remoteBannerInfo, manager.data(),
                [weak = manager.toWeakRef()](const QJsonObject& banner) {
                    if (const auto strong = weak.toStrongRef())
                        strong->installBanner(remoteBannerInfoFromJson(banner));
                });
}

// Gathers what the QML facade needs from the other modules and creates it once. Many sources are
// optional: a missing module leaves its field at the default, so the facade has to cope with it.
// Objects that belong to other modules are mostly captured weakly, since the facade keeps these
// functions for its whole life.
void AppModule::tryCreateCppQml()
{
    if (m_cppQml || !isInitialized("RemoteFrontendServer"))
        return;
    // In self-test mode the self-test module must have started too. It is added after
    // RemoteFrontendServer, so the first attempt returns here and the one made by its own branch
    // goes on.
    if (m_coreHelper->selfTestMode() && !isInitialized(SelfTestKey))
        return;
    CppQmlApp::Sources sources;
    sources.frontend = m_uiFrontend;
    sources.selfTestMode = m_coreHelper->selfTestMode();
    sources.qsettings = m_coreHelper->qsettings();
    sources.coreHelper = m_coreHelper;
    if (m_appCore)
        sources.rcPasswords = m_appCore->rcPasswords();
    // vlt://remote_control links reach App.commands through it.
    if (m_uiIncomingDownloads)
        sources.urlCallProcessor = m_uiIncomingDownloads->urlCallProcessor().data();
    sources.rcRemoteAppClient = m_coreHelper->launchMode().hasUi && m_coreHelper->launchMode().connectMode == 2;
    if (const auto rcCore = m_byName.value(QStringLiteral("RemoteControlCore")).objectCast<AppRemoteControlCoreModule>())
        sources.rcIdentityKeeper = rcCore->m_identityKeeper;
    if (const auto rcServer = m_byName.value(QStringLiteral("RemoteControlServer")).objectCast<AppRemoteControlServerModule>())
        sources.rcServerManager = rcServer->serverManager();
    // The theme manager is created once and shared by the copies of this function, so asking for
    // the theme does not build a new one.
    sources.systemTheme = [themes = std::make_shared<QtSystemThemeManager>()] { return themes->theme(); };
    sources.watchPortalColorScheme = true;
    // The facade asks through the QML shell's dialog when it offers one.
    if (m_uiCore)
        sources.quitConfirmation = m_uiCore->quitConfirmation().data();
    // After the incoming downloads module is gone the call does nothing, because the weak pointer
    // no longer gives an object.
    sources.createIncomingDownload = [incoming = m_uiIncomingDownloads.toWeakRef()](const QStringList& urls) {
        if (const auto module = incoming.toStrongRef(); module && module->tools())
            module->tools()->createIncomingDownload(urls);
    };
    if (m_uiCore)
        sources.quitRequiresConfirmationSwitch = m_uiCore->shutdownGuard().data();
    sources.integration = m_byName.value(QStringLiteral("AppIntegration")).objectCast<AppIntegrationModule>();
    // The lambdas hold the autorun manager itself, so they work for as long as the facade keeps
    // them.
    if (const auto autorun = m_appCore ? m_appCore->autorunManager() : nullptr) {
        sources.autorunEnabled = [autorun] { return autorun->isEnabled(); };
        sources.enableAutorun = [autorun](bool on) { return autorun->setEnabled(on); };
    }
    // The configuration is captured as a value, and an archiver is built for each call, so nothing
    // is held between two archives.
    sources.archiveDataFolder = [config = m_coreHelper->config()](QIODevice* device, bool logsOnly) {
        return AppServiceFilesArchiver(config).archive(device, logsOnly);
    };
    sources.makePortableVersionCreator = [core = m_coreHelper]() -> QtRunningObjectWithResult* {
        return new AppPortableVersionCreator(core->portableVersionManager(), core->fileOpsThreadsManager());
    };
    sources.makeBugReporter = [core = m_coreHelper,
                               tools = m_downloadsModules ? m_downloadsModules->tools().toWeakRef()
                                                          : QWeakPointer<AbstractDownloadsModulesTools>()]()
        -> QtRunningObjectWithResult* {
        return new AppUserBugReporter(core->config(), core->fileOpsThreadsManager(), core->serverQueryHelper(), tools);
    };
    sources.bugReporterThread = m_networkThread;
    if (m_frontendServer)
        sources.jsonRequests = m_frontendServer->jsonRequests();
    sources.thirdPartyLibs = [libs = std::make_shared<AppThirdPartyLibsInfos>(
                                  m_coreHelper->ffmpegManager().toWeakRef(),
                                  m_downloadsModules ? m_downloadsModules->tools().toWeakRef()
                                                     : QWeakPointer<AbstractDownloadsModulesTools>())] {
        return libs->infos();
    };
    sources.makeDonate = [core = m_coreHelper](QObject* parent) -> QObject* {
        return new CppQmlDonate(core->miscData(), core->serverQueryHelper(), parent);
    };
    // The function is set only in self-test mode, since otherwise the key is unknown and the cast
    // gives null.
    if (const auto selfTest = m_byName.value(QString::fromLatin1(SelfTestKey)).objectCast<AppSelfTestModule>()) {
        sources.makeSelfTest = [selfTest](QObject* parent) -> QObject* {
            return new CppQmlAppSelfTest(selfTest->m_test.data(), selfTest->m_logModel.data(), parent);
        };
    }
    // The pointer alone is not enough: it is set when the module is created, while its manager may
    // be used only after its start.
    if (m_updates && isInitialized("Updates")) {
        sources.updatesManager = m_updates->updatesManager;
        // Brings the part of the statistics that belongs to this thread up to date right before a
        // check is sent.
        sources.beforeUpdateCheck = [stats = m_updates->stats.toWeakRef()] {
            if (const auto strong = stats.toStrongRef())
                strong->refreshOwnThreadPart();
        };
    }
    // App.plugins over the Plugins module's managers, once it has started.
    if (m_plugins && m_plugins->pluginsManager()) {
        // The managers are captured as shared pointers, so App.plugins can be built at any later
        // time. Automatic updates are optional: without their manager the facade gets a null one.
        sources.makePlugins = [manager = m_plugins->pluginsManager(), autoUpdate = m_plugins->autoUpdateManager(),
                               dependencies = m_appCore2 ? m_appCore2->dependencyManager()
                                                         : QSharedPointer<ComplexDependencyManager>()](QObject* parent) {
            QSharedPointer<AppUiPluginsAutoUpdateManager> updates;
            if (autoUpdate)
                updates = QSharedPointer<AppUiPluginsAutoUpdateManager>(new AppUiPluginsAutoUpdateManager(autoUpdate));
            return new CppQmlPlugins(manager, updates, dependencies, parent);
        };
    }
    if (m_uiCore && m_uiCore->pluginsBannersManager())
        sources.pluginsBanners = m_uiCore->pluginsBannersManager().data();
    if (const auto banners = m_byName.value(QStringLiteral("Banners")).objectCast<BannersModule>()) {
        // The maker's hosts that banner code may open and count on.
        CppQmlRemoteBanner::Hosts hosts;
        // The hosts keep their built-in defaults unless the settings file names others, because
        // the default is passed as the fallback of each value.
        if (const auto ini = m_coreHelper->qsettings()) {
            hosts.makerDomain = ini->value(QStringLiteral("makerDomain"), hosts.makerDomain).toString();
            hosts.statsHost = ini->value(QStringLiteral("makerStatsHost"), hosts.statsHost).toString();
        }
        // Weak: the facade keeps its makers, which must not keep the modules' objects.
        sources.makeRemoteBanner = [manager = banners->remoteBannersManager().toWeakRef(),
                                    factory = m_downloadsModules ? m_downloadsModules->simpleFactory().toWeakRef()
                                                                 : QWeakPointer<DownloadsSimpleFactory>(),
                                    hosts](QObject* parent) -> QObject* {
            // If the banners manager is already gone, no banner is made and the caller gets null.
            const auto strong = manager.toStrongRef();
            return strong ? new CppQmlRemoteBanner(strong, factory.toStrongRef(), parent, hosts) : nullptr;
        };
    }
    m_cppQml = plain(new CppQmlModule(sources));
    keep(QStringLiteral("CppQml"), m_cppQml, nullptr);
    // Connected after keep(), but the requests need a running user interface, so none is lost.
    // Closing the window, a self-test, a restart and a change of the remote application all end in
    // shutdownAppWithConfirmation(), which asks first where needed.
    connect(m_cppQml.data(), &CppQmlModule::shutdownRequested, this,
            &AppModule::shutdownAppWithConfirmationByConnection);
    connect(m_cppQml.data(), &CppQmlModule::selfTestRequested, this, &AppModule::launchSelfTest);
    connect(m_cppQml.data(), &CppQmlModule::connectToRemoteAppRequested, this, &AppModule::connectToRemoteApp);
    connect(m_cppQml.data(), &CppQmlModule::restartAppRequested, this, &AppModule::restartApp);
    connect(m_cppQml->app(), &CppQmlApp::urlsDropped, this, &AppModule::createDownloads);
    connect(m_cppQml->app(), &CppQmlApp::disconnectFromRemoteAppRequested, this, &AppModule::disconnectFromRemoteApp);
}

// The last step of a start and of a stop. A stop releases the modules and reports its end later,
// through finishDeinitialization(). A start that failed or has to exit skips the middle part, but
// still closes the startup task and reports its end.
void AppModule::initializeSelfAfter(bool init)
{
    logStep("initializeSelfAfter", init, "started");
    if (!init) {
        hideStartupWindow();
        // Must come before the single instance module is dropped, as the exit code is read from
        // it.
        m_requestedExitCode = requestedExitCode();
        m_initializedModules.clear();
        m_fullShutdownManager.reset();
        m_modulesNames.clear();
        // The chain holds bare pointers, so it is emptied before the shared pointers that own the
        // modules are released.
        clearModules();
        // Takes the processor away before the module that owns it is destroyed, so requests that
        // arrive during the teardown do not reach it.
        m_pendingDownloadsRequests.setNotReady();
        // Later modules first: each may still hold those it was given.
        while (!m_created.isEmpty())
            m_created.takeLast().reset();
        m_byName.clear();
        // A module with a member pointer outlives the two containers above, so for it the order of
        // these resets counts. Users go before what they use: the facade before the frontend, the
        // frontend before the engine, the engine before the downloads modules, and NetworkCore
        // near the end.
        m_singleInstance.reset();
        m_appCore.reset();
        m_analytics.reset();
        m_systemNotifications.reset();
        m_uiCore.reset();
        m_qml.reset();
        m_cppQml.reset();
        m_frontendServer.reset();
        m_uiIncomingDownloads.reset();
        m_uiFrontend.reset();
        m_localSocketsServer.reset();
        m_serverCore.reset();
        m_uiBackend.reset();
        m_localSocketsClient.reset();
        m_incomingDownloads.reset();
        m_dmCore.reset();
        m_onlineStateChecker.reset();
        m_updates.reset();
        m_appCore2.reset();
        m_downloadsModules.reset();
        m_cookiesProvider.reset();
        m_networkCore.reset();
        m_urlTranslator.reset();
        // Queued, so the end is reported from the event loop and not from inside this teardown,
        // after control has left the calls that led here.
        QMetaObject::invokeMethod(this, &AppModule::finishDeinitialization, Qt::QueuedConnection);
        return;
    }
    if (!initFailed(true) && !m_needExit) {
        // Made only after a complete start. Until then shutdownAppWithoutConfirmation() goes
        // straight to the delayed shutdown manager.
        m_fullShutdownManager = plain(new AppFullShutDownManager(m_coreHelper->launchMode(), m_delayedShutdownManager,
                                                                  m_localSocketsClient));
        if (m_singleInstance)
            m_singleInstance->markAppRunning();
        OMX_LOG_DEFAULT << AppModuleLogPrefix << "all modules started";
        const auto refresher = m_coreHelper->storagesRefresher();
        // Polling replaces missing mount events. It is not needed if this object already receives
        // them or if the refresher follows them itself; otherwise the storages are looked at once
        // a second.
        if (!m_osStorageEventsDelivered && refresher && !refresher->followsMountEvents()) {
            OMX_LOG_DEFAULT << AppModuleLogPrefix
                            << "No storages mount/unmount events from OS. Enabling periodic updates with interval: "
                            << 1000 << "ms";
            refresher->enablePeriodicRefresh(true, 1000);
        }
        removeHotReplacedFilesIfRequired();
        resetFinishedPrioritiesOnce();
        // Runs in the thread of the storages manager, which is reached only if this process has an
        // engine.
        if (m_dmCore && m_dmCore->m_downloadsModule && m_dmCore->m_downloadsModule->m_runtimeStoragesManager) {
            QMetaObject::invokeMethod(m_dmCore->m_downloadsModule->m_runtimeStoragesManager.data(),
                                      &DownloadsRuntimeStoragesManager::enableMorePreciseAlg);
        }
        // Both re-post themselves to the Misc tasks thread.
        if (const auto integration = m_byName.value(QStringLiteral("AppIntegration")).objectCast<AppIntegrationModule>()) {
            if (const auto browsers = integration->webBrowsersIntegration())
                browsers->install(true);
            const auto associations = integration->associationsManager();
            // An association that already exists is renewed, for example after the program was
            // moved. If there is none, nothing is registered.
            if (associations && associations->hasAssociation(QStringLiteral("vlt")))
                associations->enableAssociation(QStringLiteral("vlt"), true);
        }
    }
    logStep("initializeSelfAfter", init, "finished");
    if (const auto tracker = m_startupTask.tracker())
        tracker->finishTask(m_startupTask.task());
    onInitializeSelfAfterFinished(init);
}

// The end of a stop. The delayed shutdown manager is told first that this object no longer holds
// it up, and then the base class hears that the stop is complete.
void AppModule::finishDeinitialization()
{
    m_delayedShutdownManager->waitForObject(this, false);
    logStep("initializeSelfAfter", false, "finished");
    if (const auto tracker = m_startupTask.tracker())
        tracker->finishTask(m_startupTask.task());
    onInitializeSelfAfterFinished(false);
}

// Null before the user interface's incoming downloads module is created and again after the
// teardown, so callers have to test it.
AbstractIncomingDownloadsProcessor* AppModule::incomingDownloadsProcessor() const
{
    return m_uiIncomingDownloads ? m_uiIncomingDownloads->processor().data() : nullptr;
}

void AppModule::createDownload(QUrl url)
{
    // Goes through the pending requests in every case. A link that arrives before the user
    // interface is ready waits there until setReady() provides the processor.
    m_pendingDownloadsRequests.appendUrls({url});
}

void AppModule::createDownloads(QList<QUrl> urls)
{
    m_pendingDownloadsRequests.appendUrls(urls);
}

// Asks the user only if there is something to confirm. Without UiCore, or when nothing stands in
// the way, the shutdown goes ahead at once. Otherwise the answer arrives later through a signal,
// so this returns before anything is decided.
void AppModule::shutdownAppWithConfirmation(QString reason)
{
    const auto confirmation = m_uiCore ? m_uiCore->quitConfirmation() : nullptr;
    if (!confirmation || !confirmation->needsConfirmation()) {
        shutdownAppWithoutConfirmation(reason);
        return;
    }
    // One question at a time; its answer goes on with the last reason asked.
    m_pendingShutdownReason = reason;
    // If "restart" is asked for and then "SelfTest" while the question is open, the second call
    // only replaces the reason and returns here. One question is shown, and a yes shuts down for
    // "SelfTest".
    if (std::exchange(m_askingQuitConfirmation, true))
        return;
    connect(confirmation.data(), &AppQuitConfirmationUiManager::confirmationResult, this,
            [this, confirmation](bool confirmed) {
                // Makes the connection serve a single answer. Without it, each further question
                // would add one more handler, and one answer would be handled several times.
                confirmation->disconnect(this);
                m_askingQuitConfirmation = false;
                // The reason is emptied on a refusal as well, so it cannot leak into a later
                // question.
                const QString pending = std::exchange(m_pendingShutdownReason, QString());
                if (confirmed)
                    shutdownAppWithoutConfirmation(pending);
            },
            Qt::QueuedConnection);
    // Comes after the connection, so the answer cannot be missed.
    confirmation->requestConfirmation(false);
}

// The full shutdown manager knows the launch mode and the local sockets client. It exists between
// a successful start and the teardown; before and after that the request is queued to the delayed
// shutdown manager.
void AppModule::shutdownAppWithoutConfirmation(QString reason)
{
    if (m_fullShutdownManager)
        m_fullShutdownManager->shutdown(reason);
    else
        QtAppDelayedShutdownManager::shutdownAppQueued(m_delayedShutdownManager.data(), reason);
}

void AppModule::shutdownAppWithConfirmationByConnection()
{
    // Meant to be used as a slot: the sender's object name becomes the reason. Called directly
    // there is no sender, and the reason is empty.
    shutdownAppWithConfirmation(sender() ? sender()->objectName() : QString());
}

void AppModule::shutdownAppWithoutConfirmationByConnection()
{
    shutdownAppWithoutConfirmation(sender() ? sender()->objectName() : QString());
}

void AppModule::launchSelfTest()
{
    // Noted before the shutdown is asked for, since without a question the shutdown may begin
    // inside the next call. The requests below keep the same order.
    m_selfTestRequested = true;
    shutdownAppWithConfirmation(QStringLiteral("SelfTest"));
}

void AppModule::connectToRemoteApp(QString remoteId)
{
    m_remoteAppConnectRequested = true;
    m_requestedRemoteAppId = remoteId;
    shutdownAppWithConfirmation(QStringLiteral("ConnectToRemoteApp"));
}

void AppModule::disconnectFromRemoteApp()
{
    // The stored remote id is cleared before the shutdown, so the run that follows does not read
    // the old one.
    if (const auto settings = m_coreHelper->qsettings())
        settings->setForceConnectRemoteAppId(QString());
    m_runAgainRequested = true;
    shutdownAppWithConfirmation(QStringLiteral("DisconnectFromRemoteApp"));
}

void AppModule::restartApp()
{
    m_runAgainRequested = true;
    shutdownAppWithConfirmation(QStringLiteral("restart"));
}

void AppModule::resetFinishedPrioritiesOnce()
{
    // Once per version, after the start: over a long list it is a change of
    // every finished download, which the engine thread would do before the
    // modules that follow it in the chain.
    const auto miscData = m_coreHelper->miscData();
    DmCoreDownloadsModule* engine = m_dmCore ? m_dmCore->m_downloadsModule.data() : nullptr;
    // Skipped in a process without an engine, without marking the task, so a later run that has
    // the engine can still do it.
    if (!engine || !miscData || miscData->isThisVersionTaskPerformed(FinishedPrioritiesResetTask))
        return;
    // Invoked through the engine's object so that it runs in that object's thread. The mark below
    // is set without waiting for a result.
    QMetaObject::invokeMethod(engine, &DmCoreDownloadsModule::resetAllFinishedDownloadsPriorities);
    miscData->addThisVersionTaskPerformed(FinishedPrioritiesResetTask);
}

// Deletes files an earlier replacement left in the program folder. It applies to portable versions
// only and runs once per version.
void AppModule::removeHotReplacedFilesIfRequired()
{
    const auto miscData = m_coreHelper->miscData();
    const auto portable = m_coreHelper->portableVersionManager();
    if (!miscData || !portable || !portable->isPortable())
        return;
    if (miscData->isThisVersionTaskPerformed(HotReplacedFilesRemovedTask))
        return;
    // Marked before the search, so the folder is not walked again by this version, whatever the
    // search finds.
    miscData->addThisVersionTaskPerformed(HotReplacedFilesRemovedTask);
    const QString folder = m_coreHelper->programDir().absolutePath();
    const auto threads = m_coreHelper->fileOpsThreadsManager();
    QtThreadTasksPerformer* performer = threads ? threads->tasksPerformer(folder) : nullptr;
    if (!performer)
        return;
    // Runs in the worker that handles file operations for this folder, so walking a large tree
    // does not block the user interface. The folder is captured by value because this method
    // returns first.
    QMetaObject::invokeMethod(performer, [folder] {
        QStringList found;
        QDirIterator it(folder, {QStringLiteral("hotreplaced_*")}, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        // The paths are collected first and removed afterwards, so the iterator does not walk
        // directories that change under it. A file that cannot be removed is left, and the loop
        // goes on with the next.
        while (it.hasNext())
            found.append(it.next());
        for (const QString& path : found)
            QFile::remove(path);
    });
}
