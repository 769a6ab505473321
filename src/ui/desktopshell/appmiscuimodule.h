#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsTracker;
class AppAbstractUiFrontendModule;
class AppCore;
class AppMiscUiSettingsApply;
class AppQmlModule;
class AppStoragesManager;
class AppSystemTrayIconManager;
class AppTotalDownloadsProgressInSystemUiManager;
class CppQmlModule;
class DmCoreModule;
class QtLinuxRegisterDeviceNotificationsManager;

// The module "MiscUi": the program's presence in the desktop once the main
// window exists: the tray icon, the storages in use, the removable-device
// registrations and the total progress on the launcher entry.
class AppMiscUiModule : public QtAbstractModule
{
    Q_OBJECT

public:
    AppMiscUiModule(QSharedPointer<AppCore> appCore, QSharedPointer<DmCoreModule> engine,
                    QSharedPointer<AppAbstractUiFrontendModule> frontend, QSharedPointer<CppQmlModule> cppQml,
                    QSharedPointer<AppQmlModule> qml, QObject* parent = nullptr);
    ~AppMiscUiModule() override;

    QSharedPointer<AppSystemTrayIconManager> trayIconManager() const { return m_trayIconManager; }
    QSharedPointer<AppStoragesManager> storagesManager() const { return m_storagesManager; }
    QSharedPointer<AppTotalDownloadsProgressInSystemUiManager> totalProgress() const { return m_totalProgress; }
    // The engine's where it runs in this process, else one over the frontend's keepers.
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker() const { return m_tracker; }

signals:
    void setMainWindowForegroundRequested();
    void showMainWindowRequested();
    void createDownloadRequested();
    void showAboutRequested();
    void quitRequested();
    void preferencesRequested();
    void checkForUpdatesRequested();

public slots:
    void initialize(bool init) override;

private:
    void start();
    void stop();

    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<DmCoreModule> m_engine;
    QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    QSharedPointer<CppQmlModule> m_cppQml;
    QSharedPointer<AppQmlModule> m_qml;

    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AppStoragesManager> m_storagesManager;
    QSharedPointer<QtLinuxRegisterDeviceNotificationsManager> m_deviceNotifications;
    QSharedPointer<AppSystemTrayIconManager> m_trayIconManager;
    QSharedPointer<AppTotalDownloadsProgressInSystemUiManager> m_totalProgress;
    QSharedPointer<AppMiscUiSettingsApply> m_settingsApply;
};
