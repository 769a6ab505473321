/*
 * Creates the objects that deal with quitting and with the add-ons' downloads on initialize(true),
 * and drops them on initialize(false). The quitting side grows from the shutdown guard: the quit
 * confirmation is made over it, the session-end question over the confirmation, and the inhibitor
 * gets the guard and a callback for its text. This sets the build order, and the release runs in
 * exact reverse.
 */
#include "core/appuicoremodule.h"

#include "core/appdenyshutdownifhasopswithnoresumesupportswitch.h"
#include "core/appquitconfirmationatosshutdownmanager.h"
#include "core/appquitconfirmationuimanager.h"
#include "core/linuxappshutdowninhibitor.h"
#include "core/pluginsbannersmanager.h"
#include "pluginsdownloadstracker.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "qtapplogstream.h"

AppUiCoreModule::AppUiCoreModule(QWeakPointer<AbstractDownloadsTracker> tracker,
                                 QWeakPointer<AbstractDownloadsFilesRemover> filesRemover, QObject* parent)
    : QtAbstractModule(parent)
    , m_tracker(std::move(tracker))
    , m_filesRemover(std::move(filesRemover))
{
}

AppUiCoreModule::~AppUiCoreModule() = default;

void AppUiCoreModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppUiCoreModule]: initialize(" << int(init) << ") started";
    if (init) {
        m_guard = QSharedPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch>::create(m_tracker, m_filesRemover);
        m_quitConfirmation = QSharedPointer<AppQuitConfirmationUiManager>::create(m_guard);
        m_sessionEnd = QSharedPointer<AppQuitConfirmationAtOsShutdownManager>::create(m_quitConfirmation);
        // Weak, so that the callback does not keep the guard alive; once the guard is gone the
        // text is empty.
        const QWeakPointer<AppDenyShutdownIfHasOpsWithNoResumeSupportSwitch> guard = m_guard;
        m_inhibitor = QSharedPointer<LinuxAppShutdownInhibitor>::create(m_guard, [guard] {
            const auto g = guard.toStrongRef();
            return g ? g->operationsDescriptions().join(QLatin1Char(' ')) : QString();
        });
        // A confirmed quit ends the program anyway: the desktop need not wait for it.
        connect(m_quitConfirmation.data(), &AppQuitConfirmationUiManager::confirmationResult, m_inhibitor.data(),
                [inhibitor = m_inhibitor.data()](bool confirmed) {
                    // The inhibitor is also the connection's context object, so the connection
                    // ends with it and the raw pointer is not used afterwards.
                    if (confirmed)
                        inhibitor->release();
                });
        const PluginsSources& plugins = m_pluginsSources;
        // The sources stay stored after a stop, so a later start can build these two again.
        if (plugins.pluginsManager && plugins.infosKeeper && plugins.downloadsTracker) {
            // It moves itself to the plug-ins' thread: destroyed there too.
            m_pluginsDownloadsTracker = QtThreadAwareDeleter::share(
                new PluginsDownloadsTracker(plugins.infosKeeper, plugins.downloadsTracker, plugins.pluginsManager));
            m_pluginsBanners = QSharedPointer<PluginsBannersManager>::create(
                plugins.downloadsTracker, m_pluginsDownloadsTracker, plugins.miscData);
        }
    } else {
        // The banners manager was made with the tracker and goes before it; the same rule holds
        // down to the guard.
        m_pluginsBanners.reset();
        m_pluginsDownloadsTracker.reset();
        m_inhibitor.reset();
        m_sessionEnd.reset();
        m_quitConfirmation.reset();
        m_guard.reset();
    }
    OMX_LOG_DEFAULT << "[AppUiCoreModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
