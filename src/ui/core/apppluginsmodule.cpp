/*
 * Brings the plug-in system up and down as one module. start() prepares PATH and the folders,
 * creates the plug-ins manager and begins loading; then either the manager's finished signal or a
 * timer calls onAllInstalledPluginsLoaded(), which creates the helper objects and reports the
 * start as done. m_startFinished lets only the first of the two take effect. stop() releases
 * everything in reverse order, and initialize() moves both to the module's own thread.
 */
#include "apppluginsmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appabstractpluginsinfoshelper.h"
#include "appcore.h"
#include "appcore2.h"
#include "appcoreconfig.h"
#include "appfeatures.h"
#include "appfeaturesmanager.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "js/appjspluginsmanager.h"
#include "js/appjsplugintools.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/complexdependencymanager.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "qtapplogstream.h"
#include "update/apppluginsautoupdatemanager.h"

#include <QDir>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

AppPluginsModule::AppPluginsModule(QSharedPointer<AppCore> appCore, QSharedPointer<AppCore2> appCore2,
                                   QSharedPointer<AbstractDownloadsModules> downloadsModules, QObject* parent)
    : QtAbstractModule(parent),
      m_appCore(std::move(appCore)),
      m_appCore2(std::move(appCore2)),
      m_downloadsModules(std::move(downloadsModules))
{
}

AppPluginsModule::~AppPluginsModule() = default;

// With the folder "/d" and the path "/usr/bin::/bin", on a platform whose separator is a colon,
// the result is "/d:/usr/bin:/bin". An empty path gives the folder alone, without a trailing
// separator.
QByteArray AppPluginsModule::pathWithFolderFirst(const QByteArray& path, const QString& folder)
{
    const QString separator(QDir::listSeparator());
    QStringList parts = QString::fromLocal8Bit(path).split(separator, Qt::SkipEmptyParts);
    parts.prepend(folder);
    return parts.join(separator).toLocal8Bit();
}

void AppPluginsModule::initialize(bool initialize)
{
    // Queued and not blocking: the caller goes on before the module has started or stopped.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, initialize));
        return;
    }
    if (initialize)
        start();
    else
        stop();
}

void AppPluginsModule::start()
{
    setInitializeRunning(true, true);
    OMX_LOG_DEFAULT << "[AppPluginsModule]: initialize(1) started";
    const QSharedPointer<AppCore> appCore = m_appCore.toStrongRef();
    const QSharedPointer<AppCore2> appCore2 = m_appCore2.toStrongRef();
    const QSharedPointer<CommonAppCoreHelper> helper = appCore ? appCore->coreHelper() : nullptr;
    // The start is still reported as finished, so whoever waits for it is not held up;
    // pluginsManager() stays null in that case.
    if (!helper || !helper->config()) {
        OMX_LOG_DEFAULT << "[AppPluginsModule]: no application core, no plug-ins";
        OMX_LOG_DEFAULT << "[AppPluginsModule]: initialize(1) finished";
        setInitializeRunning(false, true);
        return;
    }
    const AppCoreConfig& config = *helper->config();
    // Before any plug-in loads, so a runtime installed there later is found.
    qputenv("PATH", pathWithFolderFirst(qgetenv("PATH"), denoInstallDir(config).absolutePath()));

    const QDir data = config.localDataDir();
    const QString pluginsFolder = QDir(data.absoluteFilePath(QStringLiteral("plugins"))).absolutePath();
    const QString tmpRoot = QDir(data.absoluteFilePath(QStringLiteral("tmp/plugins"))).absolutePath();
    const QSharedPointer<AppQSettings> ini = helper->qsettings();
    // False when there is no settings object or the key is missing.
    const bool ignoreSign = ini && ini->value(QStringLiteral("pluginsDevAllowedPathsIgnoreSign")).toBool();
    m_pluginsManager = makeTrackedQObject<AppJsPluginsManager>(
            pluginsFolder, tmpRoot, ignoreSign, m_downloadsModules,
            appCore2 ? appCore2->dependencyManager() : QSharedPointer<ComplexDependencyManager>(),
            pluginsSigningPublicKey(ini.data()));
    if (helper->featuresManager())
        helper->featuresManager()->addFeature(AppFeatures::Plugins);
    // Connected before loading begins, because the manager may finish, and emit, inside the load
    // call itself.
    connect(m_pluginsManager.data(), &AppAbstractPluginsManager::loadAllInstalledPluginsFinished, this,
            &AppPluginsModule::onAllInstalledPluginsLoaded);
    // Cleared before the load call, since the slot may set it during that call; clearing it
    // afterwards would lose a finish that had already happened, and a restart would otherwise find
    // it still true from the last run.
    m_startFinished = false;
    m_pluginsManager->loadAllInstalledPlugins();
    if (m_startFinished)
        return;
    // A slow plug-in does not hold the engine's start: it offers its modules once it loaded.
    const int waitMs = ini ? ini->value(QStringLiteral("pluginsStartWaitMs"), kDefaultStartWaitMs).toInt()
                           : kDefaultStartWaitMs;
    // The timer may outlive the run that set it. After a stop, or a stop and a new start, the weak
    // reference no longer matches the current manager and the timer does nothing. A negative
    // setting such as -5 becomes 0, which fires on the next pass of the event loop.
    QTimer::singleShot(std::max(0, waitMs), this, [this, manager = m_pluginsManager.toWeakRef()] {
        if (m_startFinished || manager != m_pluginsManager)
            return;
        OMX_LOG_DEFAULT << "[AppPluginsModule]: the engine starts before every plug-in loaded";
        onAllInstalledPluginsLoaded();
    });
}

void AppPluginsModule::onAllInstalledPluginsLoaded()
{
    // If the timer came first, the manager's later signal ends here, so the helpers are not
    // created twice and the start is not reported twice.
    if (m_startFinished)
        return;
    m_startFinished = true;
    const QSharedPointer<AppCore> appCore = m_appCore.toStrongRef();
    const QSharedPointer<AppCore2> appCore2 = m_appCore2.toStrongRef();
    const QSharedPointer<CommonAppCoreHelper> helper = appCore ? appCore->coreHelper() : nullptr;
    // The update manager needs the core helper for its data and settings, so it stays null if the
    // core has gone since the start; the infos helper needs only the plug-ins manager.
    if (helper)
        m_autoUpdateManager = QtThreadAwareDeleter::share(trackQObject(new AppPluginsAutoUpdateManager(
                m_pluginsManager, helper->miscData(),
                m_downloadsModules ? m_downloadsModules->downloadFactory() : nullptr,
                appCore2 ? appCore2->dependencyManager() : nullptr, helper->settingsManager())));
    m_infosHelper = QtThreadAwareDeleter::share(trackQObject(new AppAbstractPluginsInfosHelper(m_pluginsManager)));
    OMX_LOG_DEFAULT << "[AppPluginsModule]: initialize(1) finished";
    setInitializeRunning(false, true);
}

void AppPluginsModule::stop()
{
    setInitializeRunning(true, false);
    OMX_LOG_DEFAULT << "[AppPluginsModule]: initialize(0) started";
    // Both helpers were given the plug-ins manager, so they are released before it.
    m_infosHelper.reset();
    m_autoUpdateManager.reset();
    // Others may still hold the manager after the reset below. Without this, a load that finishes
    // late would call the slot and create helpers for a module that has stopped.
    if (m_pluginsManager)
        disconnect(m_pluginsManager.data(), nullptr, this, nullptr);
    m_pluginsManager.reset();
    OMX_LOG_DEFAULT << "[AppPluginsModule]: initialize(0) finished";
    setInitializeRunning(false, false);
}
