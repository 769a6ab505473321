#pragma once

#include "qt/misc/omxconsumesvaevents.h"
#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/baseupdatetargetmoduledetails.h"
#include "update/qt/modulemanager.h"
#include "update/qt/moduleupdatemanagerhooks.h"

#include <memory>

// Binds one module's update manager to the module: passes the application
// state on (an install armed for exit runs when the module manager says the
// application quits) and every change of the manager to the hooks.
class ModuleUpdaterCore : public omxConsumesVaEvents
{
public:
    ModuleUpdaterCore(std::unique_ptr<BaseModuleUpdateManager> manager, std::shared_ptr<ModuleManager> moduleManager,
                      std::unique_ptr<BaseUpdateTargetModuleDetails> moduleDetails);
    ~ModuleUpdaterCore() override;

    BaseModuleUpdateManager* manager() const { return m_manager.get(); }
    std::shared_ptr<ModuleManager> moduleManager() const { return m_moduleManager; }
    ModuleUpdateManagerHooks& hooks() { return m_hooks; }

    bool checkForUpdates(update_initiator initiator, unsigned initiatorId);
    bool downloadUpdates(update_initiator initiator, unsigned initiatorId);
    bool installUpdates(update_initiator initiator, unsigned initiatorId);
    void performRestart(update_initiator initiator, unsigned initiatorId);

    void onVaEvent(omxRaisesVaEvents* raiser, int eventId, va_list args) override;

private:
    std::unique_ptr<BaseModuleUpdateManager> m_manager;
    std::shared_ptr<ModuleManager> m_moduleManager;
    std::unique_ptr<BaseUpdateTargetModuleDetails> m_moduleDetails;
    ModuleUpdateManagerHooks m_hooks;
};
