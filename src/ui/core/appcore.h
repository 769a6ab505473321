#pragma once

#include <QSharedPointer>
#include <memory>

#include "app/qt/qtabstractmodule.h"
#include "qt/misc/qttasksspeedstracker.h"

class AppAutorunManager;
class AppModuleDenyShutdownSwitch;
class AppModuleRestartManager;
class AppRcPasswordsSqlTable;
class CommonAppCoreHelper;
class DownloadsModulesApp;
class QtAbstractBatteryInfo;
class QtAppModuleManager;

// The module "AppCore": finishes the core helper's start-up, decides the
// first application features and keeps the application-wide objects that
// later modules read. Lives in the main thread.
class AppCore : public QtAbstractModule
{
    Q_OBJECT
public:
    AppCore(QSharedPointer<CommonAppCoreHelper> coreHelper, QSharedPointer<QtTasksSpeedsTracker> tasksSpeedsTracker,
            QObject* parent = nullptr);
    ~AppCore() override;

    void initialize(bool init) override;

    QSharedPointer<CommonAppCoreHelper> coreHelper() const { return m_coreHelper; }
    QSharedPointer<AppAutorunManager> autorunManager() const { return m_autorunManager; }
    QSharedPointer<QtAbstractBatteryInfo> batteryInfo() const { return m_batteryInfo; }
    QSharedPointer<QtAppModuleManager> moduleManager() const { return m_moduleManager; }
    QSharedPointer<AppModuleDenyShutdownSwitch> denyShutdownSwitch() const { return m_denyShutdownSwitch; }
    QSharedPointer<AppModuleRestartManager> restartManager() const { return m_restartManager; }
    QSharedPointer<DownloadsModulesApp> downloadsModulesApp() const { return m_downloadsModulesApp; }
    QSharedPointer<QtTasksSpeedsTracker> tasksSpeedsTracker() const { return m_tasksSpeedsTracker; }
    // The saved passwords of remote engines ("rcPasswords"), in every launch mode.
    QSharedPointer<AppRcPasswordsSqlTable> rcPasswords() const { return m_rcPasswords; }

    // The family the Chinese font workaround installed last; empty before.
    static QString locWaFamily();

public slots:
    void applyLocWa();

protected:
    // The platform's managers; tests and later platform layers replace them.
    virtual std::unique_ptr<AppAutorunManager> createAutorunManager();
    virtual std::unique_ptr<QtAbstractBatteryInfo> createBatteryInfo();

private:
    void start(const QtTasksSpeedsTracker::TaskRef& task);
    void stop();
    void enableUiUpdatedBannerOnce();

    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<AppAutorunManager> m_autorunManager;
    QSharedPointer<QtAbstractBatteryInfo> m_batteryInfo;
    QSharedPointer<QtAppModuleManager> m_moduleManager;
    QSharedPointer<AppModuleDenyShutdownSwitch> m_denyShutdownSwitch;
    QSharedPointer<AppModuleRestartManager> m_restartManager;
    QSharedPointer<DownloadsModulesApp> m_downloadsModulesApp;
    QSharedPointer<QtTasksSpeedsTracker> m_tasksSpeedsTracker;
    QSharedPointer<AppRcPasswordsSqlTable> m_rcPasswords;
};
