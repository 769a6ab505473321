#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsFilesRemover;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class AppAbstractPluginsManager;
class AppMiscData;
class PluginsBannersManager;
class PluginsDownloadsTracker;
class AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch;
class AppQuitConfirmationAtOsShutdownManager;
class AppQuitConfirmationUiManager;
class LinuxAppShutdownInhibitor;

// The module "UiCore": the shutdown guard over the user interface's
// downloads, the quit confirmation that asks with its texts, and the logind
// inhibitor held while the guard is on, and the question when the desktop
// session ends.
class AppUiCoreModule : public QtAbstractModule
{
    Q_OBJECT

public:
    AppUiCoreModule(QWeakPointer<AbstractDownloadsTracker> tracker,
                    QWeakPointer<AbstractDownloadsFilesRemover> filesRemover, QObject* parent = nullptr);
    ~AppUiCoreModule() override;

    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> shutdownGuard() const { return m_guard; }
    QSharedPointer<AppQuitConfirmationUiManager> quitConfirmation() const { return m_quitConfirmation; }
    QSharedPointer<AppQuitConfirmationAtOsShutdownManager> sessionEndConfirmation() const { return m_sessionEnd; }

    // What the add-ons' downloads and banners are made over; without a
    // plug-ins manager there are none. Before the module starts.
    struct PluginsSources
    {
        QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper;
        QSharedPointer<AbstractDownloadsTracker> downloadsTracker;
        QSharedPointer<AppAbstractPluginsManager> pluginsManager;
        QSharedPointer<AppMiscData> miscData;
    };
    void setPluginsSources(PluginsSources sources) { m_pluginsSources = std::move(sources); }
    // Only while the module runs.
    QSharedPointer<PluginsBannersManager> pluginsBannersManager() const { return m_pluginsBanners; }

public slots:
    void initialize(bool init) override;

private:
    QWeakPointer<AbstractDownloadsTracker> m_tracker;
    QWeakPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> m_guard;
    QSharedPointer<AppQuitConfirmationUiManager> m_quitConfirmation;
    QSharedPointer<AppQuitConfirmationAtOsShutdownManager> m_sessionEnd;
    QSharedPointer<LinuxAppShutdownInhibitor> m_inhibitor;
    PluginsSources m_pluginsSources;
    QSharedPointer<PluginsDownloadsTracker> m_pluginsDownloadsTracker;
    QSharedPointer<PluginsBannersManager> m_pluginsBanners;
};
