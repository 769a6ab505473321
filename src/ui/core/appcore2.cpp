/*
 * Builds the composite that offers the Python and Deno runtimes as one dependency manager.
 * initialize(true) asks AppCore's helper which runtime managers exist and adds a wrapper for each
 * usable one, with Deno also drawing on the downloads modules for its download factory;
 * initialize(false) drops the composite. AppCore must therefore be initialized first, since the
 * helper is read once and not watched for later changes.
 */
#include "appcore2.h"

#include "app/qt/qtqobjectstracker.h"
#include "appcore.h"
#include "appcoreconfig.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "dependencies/denodependencymanager.h"
#include "dependencies/downloadandruninstaller.h"
#include "dependencies/pythondependencymanager.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/complexdependencymanager.h"
#include "qtapplogstream.h"

AppCore2::AppCore2(QSharedPointer<AppCore> appCore, QSharedPointer<AbstractDownloadsModules> downloadsModules,
                   QObject* parent)
    : QtAbstractModule(parent), m_appCore(std::move(appCore)), m_downloadsModules(std::move(downloadsModules))
{
}

AppCore2::~AppCore2() = default;

void AppCore2::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppCore2]: initialize(" << int(init) << ") started";
    if (init) {
        const auto helper = m_appCore ? m_appCore->coreHelper() : QSharedPointer<CommonAppCoreHelper>();
        // One runtime is enough to create the composite; with neither, or without AppCore or its
        // helper, dependencyManager() returns null.
        if (helper && (helper->pythonManager() || helper->denoManager())) {
            m_dependencyManager = makeTrackedQObject<ComplexDependencyManager>();
            if (helper->pythonManager())
                m_dependencyManager->addDependencyManager(
                    makeTrackedQObject<PythonDependencyManager>(helper->pythonManager()));
            // Deno needs the configuration too, because its install directory is derived from it.
            // If Deno is the only runtime and there is no configuration, the composite exists but
            // nothing is added to it.
            if (helper->denoManager() && helper->config()) {
                m_dependencyManager->addDependencyManager(makeTrackedQObject<DenoDependencyManager>(
                    helper->denoManager(),
                    m_downloadsModules ? m_downloadsModules->downloadFactory() : QSharedPointer<AbstractDownloadFactory>(),
                    denoInstallDir(*helper->config()).absolutePath(),
                    DenoDependencyManager::sourceFromSettings(helper->qsettings().data()),
                    DownloadAndRunInstaller::defaultDownloadFolder()));
            }
        }
    } else {
        // Gives up this module's reference only; whoever still holds the shared pointer keeps the
        // composite alive.
        m_dependencyManager.reset();
    }
    OMX_LOG_DEFAULT << "[AppCore2]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
