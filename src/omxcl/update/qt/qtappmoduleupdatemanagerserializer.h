#pragma once

#include "update/qt/abstractqtappupdatemanagerspersiststatesmanager.h"
#include "update/qt/modulemanager.h"
#include "update/qt/moduleupdatemanagerserializer.h"
#include "update/qt/qtmoduleupdateinfo.h"

#include <QSharedPointer>

#include <memory>

// Stores an offered update (and, once the installer is verified, its file) of
// one module, and restores it at the next start for the same version only.
class QtAppModuleUpdateManagerSerializer : public ModuleUpdateManagerSerializer
{
public:
    QtAppModuleUpdateManagerSerializer(QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> states,
                                       std::shared_ptr<ModuleManager> moduleManager);

    bool serialize(bool save, BaseModuleUpdateManager* manager, ModuleUpdateManagerState& state,
                   ModuleUpdateManagerCustomizer* customizer) override;
    virtual std::unique_ptr<QtModuleUpdateInfo> newUpdateInfo() const;

private:
    bool store(BaseModuleUpdateManager* manager, const ModuleUpdateManagerState& state);
    bool restore(ModuleUpdateManagerState& state, ModuleUpdateManagerCustomizer* customizer);

    QSharedPointer<AbstractQtAppUpdateManagersPersistStatesManager> m_states;
    std::shared_ptr<ModuleManager> m_moduleManager;
};
