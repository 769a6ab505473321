/*
 * Starts the browser host, runs its event loop and takes it down in a fixed order. The application
 * module is started with initialize(true) and stopped with initialize(false); the shutdown
 * manager's request leads to the stop, and a termination signal goes through that manager too. A
 * stop that arrives during a start is remembered in stopPending and carried out once the start has
 * ended.
 */
#include <QCoreApplication>
#include <QStandardPaths>

#include "app/browserhostappmodule.h"
#include "app/browserhostterminationsignals.h"
#include "app/qt/qtqobjectstracker.h"
#include "appcoreconfig.h"
#include "appservicesaddress.h"
#include "appversion.h"
#include "data/qt/systemwide/omxlinuxnamedmutexpair.h"
#include "fs/qt/qtuserfilemode.h"
#include "portableversionmanager.h"
#include "qt/misc/faultsender/faultsenderhandler.h"
#include "qt/misc/qtappconfigbase.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"

// The crash handler lives until the process ends, reachable through this
// pointer so that a leak check does not take it for lost.
FaultSender::Handler* browserhostCrashHandler = nullptr;

int main(int argc, char* argv[])
{
    // Before any file exists: its logs and state are the user's alone.
    QtUserFileMode::restrictProcess();
    // Whether another host holds them is not looked at: several hosts may run.
    omxLinuxNamedMutexPair mutexes(QStringLiteral("6C52DB3C-30C6-4C11-B379-A9E8E2774B4B mutex"), true);

    // Held by pointer so that it can be destroyed at a chosen point below, after the objects that
    // rely on it.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));

    const QString version = appVersionString();
    browserhostCrashHandler = new FaultSender::Handler(
        QStandardPaths::writableLocation(QStandardPaths::TempLocation), 1, QStringLiteral("faultsender"),
        AppServicesAddress::url(QStringLiteral("dump.php")).toString(), QStringLiteral("Veltrane"), version, true,
        QStringLiteral("%1/%2").arg("VLT", version));

    BrowserhostTerminationSignals terminationSignals;

    auto portable = makeTrackedQObject<PortableVersionManager>(QString());
    auto configBase = QSharedPointer<QtAppConfigBase>::create();
    auto config = QSharedPointer<AppCoreConfig>::create(configBase, portable);
    auto shutdownManager = makeTrackedQObject<QtAppDelayedShutdownManager>();
    auto appModule = QSharedPointer<BrowserhostAppModule>::create(config, portable->pathsMapper(), shutdownManager);

    // A stop asked for while the chain still starts waits for the start's end.
    bool stopPending = false;
    const auto stopChain = [&] {
        if (appModule->isInitializeRunning())
            stopPending = true;
        else
            appModule->initialize(false);
    };
    QObject::connect(shutdownManager.data(), &QtAppDelayedShutdownManager::shutdownRequested, appModule.data(), stopChain);
    QObject::connect(
        appModule.data(), &QtAbstractModule::initializeRunning, appModule.data(),
        [&](bool running, bool initializing) {
            // The signal also tells of beginnings and of stops; only the end of a start matters
            // here.
            if (running || !initializing)
                return;
            if (appModule->initFailed(true) || appModule->needExit()) {
                // This can run inside initialize(true), before exec() has a loop to leave, hence
                // the queued form.
                QtAppDelayedShutdownManager::shutdownAppQueued(shutdownManager.data(), QString());
            } else if (stopPending) {
                // Cleared first, so that one remembered request leads to one stop.
                stopPending = false;
                // Queued, so that the stop begins after this handler has returned and not in the
                // middle of the start's own signal.
                QMetaObject::invokeMethod(appModule.data(), "initialize", Qt::QueuedConnection, Q_ARG(bool, false));
            }
        },
        Qt::DirectConnection);
    QObject::connect(&terminationSignals, &BrowserhostTerminationSignals::terminationRequested, shutdownManager.data(),
                     [&] { shutdownManager->shutdownApp(QString()); });

    // Comes after the connections above, so that a start which ends at once is still noticed.
    appModule->initialize(true);
    const int code = app->exec();

    // Main's references are dropped in reverse order of creation: the module was given the config
    // and the shutdown manager, and the config was given the two objects made before it. The
    // application object goes last, since Qt objects should not outlive it.
    appModule.reset();
    shutdownManager.reset();
    config.reset();
    configBase.reset();
    portable.reset();
    app.reset();
    return code;
}
