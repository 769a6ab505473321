/*
 * Runs two child modules in order and holds back the application's exit while they live. The
 * client module joins the chain before the base class starts it; the core module is created only
 * when the client has started well, because it is built on it. After the stop both are released
 * and the hold is lifted.
 */
#include "browserhostappmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "appclientmodule.h"
#include "appcoreconfig.h"
#include "browserhostmodule.h"
#include "qt/misc/portablepathsmapper.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"

BrowserhostAppModule::BrowserhostAppModule(QSharedPointer<AppCoreConfig> config,
                                           QSharedPointer<PortablePathsMapper> pathsMapper,
                                           QSharedPointer<QtAppDelayedShutdownManager> shutdownManager, QObject* parent)
    : QtAbstractComplexModule(parent),
      m_config(std::move(config)),
      m_pathsMapper(std::move(pathsMapper)),
      m_shutdownManager(std::move(shutdownManager))
{
}

BrowserhostAppModule::~BrowserhostAppModule() = default;

void BrowserhostAppModule::initializeSelfBefore(bool init)
{
    if (init) {
        // The application quits only once the chain has stopped.
        m_shutdownManager->waitForObject(this, true);
        m_clientModule = makeTrackedQObject<AppClientModule>(m_config, m_pathsMapper);
        addModule(m_clientModule.data());
    }
    QtAbstractComplexModule::initializeSelfBefore(init);
}

void BrowserhostAppModule::onModuleInitializeRunning(bool running, bool initializing)
{
    // Acts when the first module, index 0, has finished starting. The test of m_coreModule keeps a
    // second one from being added.
    if (!running && initializing && !m_coreModule && m_clientModule && currentModuleIndex() == 0
        && !m_clientModule->initFailed(true) && !m_clientModule->needExit()) {
        m_coreModule = makeTrackedQObject<BrowserhostModule>(m_shutdownManager, m_clientModule);
        addModule(m_coreModule.data());
    }
    // Called last, so the chain already holds the core module when the base handles the event.
    QtAbstractComplexModule::onModuleInitializeRunning(running, initializing);
}

void BrowserhostAppModule::initializeSelfAfter(bool init)
{
    if (!init) {
        clearModules();
        m_coreModule.reset();
        m_clientModule.reset();
        // Comes after the releases, since the application may quit from here on.
        m_shutdownManager->waitForObject(this, false);
    }
    QtAbstractComplexModule::initializeSelfAfter(init);
}
