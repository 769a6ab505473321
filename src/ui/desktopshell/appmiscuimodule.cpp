/*
 * Builds the desktop helpers around the application core: storage handling, device notifications,
 * the tray icon and the progress shown in the taskbar. initialize(true) leads to start(), while
 * initialize(false) and the destructor lead to stop(). start() takes what the engine, the frontend
 * and the QML window offer and leaves out a helper, or passes null on, where one of them is
 * absent. Requests from the tray icon leave the module as its own signals. Later helpers are given
 * earlier ones, so stop() lets go of them in reverse order.
 */
#include "desktopshell/appmiscuimodule.h"

#include <QWindow>

#include "appmodule/appmodulefactories.h"
#include "core/appcore.h"
#include "appqmlmodule/appqmlmodule.h"
#include "appqsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "core/appmiscuisettingsapply.h"
#include "core/appstoragesmanager.h"
#include "core/apptotaldownloadsprogressinsystemuimanager.h"
#include "cppqmlapp.h"
#include "cppqmlmodule.h"
#include "desktopshell/appsystemtrayiconmanager.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/misc/notifications/linuxapptaskbarprogressuimanager.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtlinuxregisterdevicenotificationsmanager.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qtapplogstream.h"
#include "trackers/abstractuidownloadsstats.h"

using AppModuleFactories::plain;

AppMiscUiModule::AppMiscUiModule(QSharedPointer<AppCore> appCore, QSharedPointer<DmCoreModule> engine,
                                 QSharedPointer<AppAbstractUiFrontendModule> frontend,
                                 QSharedPointer<CppQmlModule> cppQml, QSharedPointer<AppQmlModule> qml,
                                 QObject* parent)
    : QtAbstractModule(parent)
    , m_appCore(std::move(appCore))
    , m_engine(std::move(engine))
    , m_frontend(std::move(frontend))
    , m_cppQml(std::move(cppQml))
    , m_qml(std::move(qml))
{
    // visibilityChanged is connected with a queued connection in start(), and Qt must know the
    // argument's type to store it until delivery.
    qRegisterMetaType<QWindow::Visibility>();
}

AppMiscUiModule::~AppMiscUiModule()
{
    // Covers an owner that did not call initialize(false); after an earlier stop() the pointers
    // are already null and the resets do nothing.
    stop();
}

void AppMiscUiModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppMiscUiModule]: initialize(" << int(init) << ") started";
    if (init)
        start();
    else
        stop();
    OMX_LOG_DEFAULT << "[AppMiscUiModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}

void AppMiscUiModule::start()
{
    const auto core = m_appCore ? m_appCore->coreHelper() : nullptr;
    // Without a core helper nothing is built, but initialize() still finishes in the usual way, so
    // the members may be null afterwards.
    if (!core)
        return;

    // An engine module held here already has a tracker, which is shared and not built a second
    // time.
    if (m_engine && m_engine->m_downloadsModule)
        m_tracker = m_engine->m_downloadsModule->m_downloadsTracker;
    if (!m_tracker && m_frontend) {
        // The engine runs elsewhere: follow the frontend's mirrors.
        m_tracker = plain(new AbstractDownloadsTracker(m_frontend->m_infosKeeper, m_frontend->m_runTimeInfosKeeper,
                                                        m_frontend->m_parentsSummInfoManager,
                                                        AbstractDownloadsTracker::ExcludeFn()));
    }
    // The tracker is null here when neither the engine nor the frontend gave one.
    m_storagesManager = plain(new AppStoragesManager(
        m_tracker, core->fileSystemWatcher(), m_frontend ? m_frontend->m_runTimeInfosKeeper : nullptr));

    QWindow* window = m_qml ? m_qml->mainWindow() : nullptr;
    // If the window or one of the two storage services is missing, m_deviceNotifications stays
    // null.
    if (window && core->storagesMonitor() && core->forbiddenStoragesManager()) {
        m_deviceNotifications = plain(
            new QtLinuxRegisterDeviceNotificationsManager(core->storagesMonitor(), core->forbiddenStoragesManager()));
        connect(core->storagesMonitor().data(), &QtStoragesMonitor::storageMounted, m_deviceNotifications.data(),
                &QtLinuxRegisterDeviceNotificationsManager::onStorageMounted);
        connect(core->forbiddenStoragesManager().data(), &QtForbiddenStoragesManager::changed,
                m_deviceNotifications.data(), &QtLinuxRegisterDeviceNotificationsManager::onForbiddenStoragesChanged);
    }

    const auto qsettings = core->qsettings();
    // The style is read once, before the icon is made, because the constructor takes it.
    const int style = AppSystemTrayIconManager::iconStyleFromText(
        qsettings ? qsettings->value(QStringLiteral("trayIconType")).toString() : QString());
    m_trayIconManager = plain(new AppSystemTrayIconManager(
        core->launchMode(), style, m_frontend ? m_frontend->m_downloadsStats : nullptr, core->settingsManager(),
        core->featuresManager()));
    using Tray = AppSystemTrayIconManager;
    // These connections join signal to signal: the module does not act on a request, so its owner
    // has to connect to the module's signals.
    connect(m_trayIconManager.data(), &Tray::setMainWindowForegroundRequested, this,
            &AppMiscUiModule::setMainWindowForegroundRequested);
    connect(m_trayIconManager.data(), &Tray::showMainWindowRequested, this, &AppMiscUiModule::showMainWindowRequested);
    connect(m_trayIconManager.data(), &Tray::createDownloadRequested, this, &AppMiscUiModule::createDownloadRequested);
    connect(m_trayIconManager.data(), &Tray::showAboutRequested, this, &AppMiscUiModule::showAboutRequested);
    connect(m_trayIconManager.data(), &Tray::quitRequested, this, &AppMiscUiModule::quitRequested);
    connect(m_trayIconManager.data(), &Tray::preferencesRequested, this, &AppMiscUiModule::preferencesRequested);
    connect(m_trayIconManager.data(), &Tray::checkForUpdatesRequested, this,
            &AppMiscUiModule::checkForUpdatesRequested);

    // The tray icon above is made without a window too, but the taskbar progress depends on one.
    if (window) {
        m_totalProgress = plain(new AppTotalDownloadsProgressInSystemUiManager(
            std::make_shared<LinuxAppTaskbarProgressUiManager>(),
            m_frontend ? m_frontend->m_downloadsStatsKeeper : nullptr));
        // Queued, so the update runs from the event loop, after the window has dealt with its
        // change of visibility.
        connect(window, &QWindow::visibilityChanged, m_totalProgress.data(),
                &AppTotalDownloadsProgressInSystemUiManager::forceUpdate, Qt::QueuedConnection);
        // Shares m_totalProgress and is therefore the first to go in stop().
        m_settingsApply = plain(new AppMiscUiSettingsApply(core->settingsManager(), m_totalProgress));
    }
}

void AppMiscUiModule::stop()
{
    // Users go before what they use: the settings helper before the progress manager, the storages
    // manager before the tracker. A reset drops only this module's reference, so a tracker taken
    // from the engine lives on there.
    m_settingsApply.reset();
    m_totalProgress.reset();
    m_trayIconManager.reset();
    m_deviceNotifications.reset();
    m_storagesManager.reset();
    m_tracker.reset();
}
