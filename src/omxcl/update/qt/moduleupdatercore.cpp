/*
 * Wires a manager to its surroundings and forwards update requests to it. The check, download and
 * install calls record the initiator before they start the step, so the manager can use it there.
 * Module manager events become onAppStateChanged() calls, and the manager's own changes go out
 * through m_hooks.
 */
#include "update/qt/moduleupdatercore.h"

#include "update/qt/qtupdate.h"

ModuleUpdaterCore::ModuleUpdaterCore(std::unique_ptr<BaseModuleUpdateManager> manager,
                                     std::shared_ptr<ModuleManager> moduleManager,
                                     std::unique_ptr<BaseUpdateTargetModuleDetails> moduleDetails)
    : m_manager(std::move(manager)), m_moduleManager(std::move(moduleManager)), m_moduleDetails(std::move(moduleDetails))
{
    // The current state is handed over directly, since the listener hears only of later events.
    if (m_moduleManager) {
        m_manager->onAppStateChanged(m_moduleManager->state());
        m_moduleManager->addListener(this);
    }
    m_hooks.attach(m_manager.get(), true);
}

ModuleUpdaterCore::~ModuleUpdaterCore()
{
    if (m_moduleManager)
        m_moduleManager->removeListener(this);
    // Detached before the manager is destroyed, so its teardown does not call the hooks.
    m_hooks.attach(m_manager.get(), false);
    // The manager aborts its stage and joins its worker.
    m_manager.reset();
}

bool ModuleUpdaterCore::checkForUpdates(update_initiator initiator, unsigned initiatorId)
{
    m_manager->setInitiator(initiator, initiatorId);
    return m_manager->checkForUpdates();
}

bool ModuleUpdaterCore::downloadUpdates(update_initiator initiator, unsigned initiatorId)
{
    m_manager->setInitiator(initiator, initiatorId);
    return m_manager->downloadUpdates();
}

bool ModuleUpdaterCore::installUpdates(update_initiator initiator, unsigned initiatorId)
{
    m_manager->setInitiator(initiator, initiatorId);
    return m_manager->installUpdates();
}

void ModuleUpdaterCore::performRestart(update_initiator initiator, unsigned)
{
    if (m_moduleManager && m_manager->restartRequired())
        m_moduleManager->requestShutdown(1, initiator == QtUpdate::InitiatorUser);
}

void ModuleUpdaterCore::onVaEvent(omxRaisesVaEvents*, int, va_list)
{
    // The event's number and arguments are ignored and the state is read afresh, so an event
    // without a state change is passed on too.
    if (m_moduleManager)
        m_manager->onAppStateChanged(m_moduleManager->state());
}
