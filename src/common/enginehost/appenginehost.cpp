/*
 * Brings the download engine up in stages and takes it down in reverse. prepare() loads the
 * database and the workers, starts the Network thread, then initializes the network core and the
 * downloads modules and creates the engine, which waits for startEngine(). Module starts and stops
 * go through waitForModule(), which turns a module's signal into a blocking call with a time
 * limit. m_prepared tells shutdown() whether there is a running thread and modules to undo.
 */
#include "appenginehost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>

#include "app/qt/qtcloneableobject.h"
#include "app/qt/qtqobjectstracker.h"
#include "appenginefactories.h"
#include "applaunchmode.h"
#include "appnetworkcore.h"
#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/os/qtnetworkonlinestateforcedchecker.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/misc/qtthreadend.h"
#include "qt/misc/qttasksspeedstracker.h"
#include "qtapplogstream.h"

AppEngineHost::AppEngineHost(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    m_networkThread.setObjectName(QStringLiteral("Network thread"));
}

AppEngineHost::~AppEngineHost()
{
    shutdown();
}

void AppEngineHost::placeDataFolder(const QString& dataFolder)
{
    // Given /tmp/run/data, the data home becomes /tmp/run and the application name "data", which
    // together lead back to /tmp/run/data; the config home becomes /tmp/run/data/config. The
    // organization name is cleared because Qt would put it as one more folder between the two.
    const QFileInfo folder(QDir::cleanPath(QDir(dataFolder).absolutePath()));
    qputenv("XDG_DATA_HOME", folder.absolutePath().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(folder.absoluteFilePath()).filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(folder.absoluteFilePath()).filePath("cache").toLocal8Bit());
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(folder.fileName());
}

QUrl AppEngineHost::defaultErrorsReportUrl()
{
    return AppServicesAddress::url(QStringLiteral("dlerrorreport"));
}

// The result says that the module finished in the direction asked for, not that it succeeded. A
// finish of the opposite direction is ignored. After a timeout the result is false, but the module
// is not stopped and may still finish later.
bool AppEngineHost::waitForModule(QtAbstractModule* module, bool init, const std::function<void()>& trigger,
                                     int timeoutMs)
{
    QEventLoop loop;
    bool done = false;
    const auto connection = QObject::connect(module, &QtAbstractModule::initializeRunning, &loop,
                                             [&](bool running, bool initializing) {
                                                 if (!running && initializing == init) {
                                                     done = true;
                                                     loop.quit();
                                                 }
                                             },
                                             Qt::QueuedConnection);
    // Connected before the trigger, so even a module that finishes at once is seen. The queued
    // handler runs in this thread, where it may touch the local variables.
    trigger();
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // If the trigger itself processed events, the handler may have run already; its quit() would
    // have had no effect on a loop not yet entered.
    if (!done)
        loop.exec();
    QObject::disconnect(connection);
    return done;
}

// The Network thread must be running its event loop, or the call blocks for good. Calling this
// from the Network thread itself would deadlock for the same reason.
void AppEngineHost::runInNetworkThread(const std::function<void()>& fn)
{
    QObject context;
    context.moveToThread(&m_networkThread);
    QMetaObject::invokeMethod(&context, fn, Qt::BlockingQueuedConnection);
}

bool AppEngineHost::prepare(int timeoutMs)
{
    if (m_prepared)
        return true;
    // The libraries load while the database is set up: the two took turns before the first transfer.
    m_modulesLibraries = QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(m_options.modulesFolder);
    m_modulesLibraries->loadAhead();
    m_tasksSpeedsTracker = QSharedPointer<QtTasksSpeedsTracker>::create();
    CommonAppCoreHelper::Environment environment;
    environment.programDir = m_options.programDir;
    m_coreHelper = QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTime(), false, false, false,
                                                                environment);
    m_coreHelper->setLaunchMode(AppLaunchMode::allInOne());
    m_coreHelper->parseCommandLine();
    if (!m_coreHelper->loadDatabase(true))
        return false;
    m_coreHelper->initWorkers(QtTasksSpeedsTracker::RunningTask(m_tasksSpeedsTracker, {}));
    if (m_options.optionalInputs)
        m_coreHelper->createLastShutDownTimeManager(0);
    // As the application does: storages re-read every second while the engine
    // needs it, unless the mount table tells of every change.
    if (const auto refresher = m_coreHelper->storagesRefresher())
        refresher->enablePeriodicRefresh(true, 1000);

    m_networkThread.start();
    // Set as soon as the thread runs, not at the end, so that a failure in a later step still
    // leaves shutdown() to stop the thread and whatever was made.
    m_prepared = true;

    m_networkCore = QSharedPointer<AppNetworkCore>::create(m_coreHelper);
    m_networkCore->moveToThread(&m_networkThread);
    if (!waitForModule(m_networkCore.data(), true, [this] { m_networkCore->initialize(true); }, timeoutMs))
        return false;

    if (m_options.modulesApp)
        m_downloadsModulesApp = m_options.modulesApp(m_coreHelper->settingsManager());
    runInNetworkThread([this] {
        m_downloadsModules = AppEngineFactories::createDownloadsModules(
            *m_coreHelper, *m_networkCore, m_options.urlTranslator, m_modulesLibraries, nullptr,
            m_downloadsModulesApp);
    });
    // Finishing is not success, so the modules are also asked whether their initialization failed.
    if (!waitForModule(m_downloadsModules.data(), true, [this] { m_downloadsModules->initialize(true); }, timeoutMs)
        || m_downloadsModules->initFailed(true))
        return false;
    runInNetworkThread([this] { createEngine(); });
    return true;
}

void AppEngineHost::createEngine()
{
    // Runs in the Network thread, so the checker and the engine are made there. The checker needs
    // the modules' tools, hence its place after them; without a factory it stays null.
    if (m_options.onlineStateChecker)
        m_onlineStateForcedChecker =
            m_options.onlineStateChecker(m_downloadsModules->tools(), m_coreHelper->serverQueryHelper());
    AppEngineFactories::DmCoreInputs inputs;
    inputs.errorsReportUrl = AppEngineFactories::errorsReportUrlWithQuery(*m_coreHelper, m_options.errorsReportUrl);
    inputs.onlineStateChecker = m_onlineStateForcedChecker;
    inputs.urlTranslator = m_options.urlTranslator;
    inputs.batteryInfo = m_options.batteryInfo;
    inputs.networkStatus = m_options.networkStatus;
    inputs.optionalInputs = m_options.optionalInputs;
    m_dmCore = AppEngineFactories::createDmCore(*m_coreHelper, *m_networkCore, m_downloadsModules, inputs);
}

bool AppEngineHost::startEngine(int timeoutMs)
{
    if (!m_dmCore)
        return false;
    return waitForModule(m_dmCore.data(), true, [this] { m_dmCore->initialize(true); }, timeoutMs);
}

bool AppEngineHost::stopEngine(int timeoutMs)
{
    if (!m_dmCore)
        return false;
    return waitForModule(m_dmCore.data(), false, [this] { m_dmCore->initialize(false); }, timeoutMs);
}

void AppEngineHost::shutdown()
{
    if (!m_prepared)
        return;
    // Cleared first, so the destructor does nothing after an explicit shutdown(). Each stop below
    // waits up to 30 seconds, 90 in all for the three, and a timeout does not keep the next step
    // from running.
    m_prepared = false;
    if (m_dmCore && m_dmCore->m_downloadsModule)
        stopEngine();
    if (m_downloadsModules)
        waitForModule(m_downloadsModules.data(), false, [this] { m_downloadsModules->initialize(false); }, 30000);
    if (m_networkCore)
        waitForModule(m_networkCore.data(), false, [this] { m_networkCore->initialize(false); }, 30000);
    // Objects of the Network thread die there.
    runInNetworkThread([this] {
        // Users go before what they use. The host's references are dropped in the objects' own
        // thread, where the threadAware() deleter deletes at once instead of posting to an event
        // loop that is about to end.
        m_dmCore.reset();
        m_onlineStateForcedChecker.reset();
        m_downloadsModules.reset();
        m_networkCore.reset();
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Past QThread::wait(): the program may exit right after.
    if (!QtThreadEnd::quitAndWait(&m_networkThread)) {
        OMX_LOG_DEFAULT << "[AppEngineHost]: the Network thread did not end";
        // No time limit here: destroying a QThread that still runs would abort the program.
        m_networkThread.wait();
    }
    // Both were handed to the downloads modules, so they are kept until the thread those lived in
    // has ended. The core helper, whose services the modules used, goes last.
    m_downloadsModulesApp.reset();
    m_modulesLibraries.reset();
    if (m_coreHelper) {
        m_coreHelper->releaseWorkers();
        m_coreHelper->releaseDatabaseObjects();
    }
    m_coreHelper.reset();
}
