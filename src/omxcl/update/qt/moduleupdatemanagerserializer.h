#pragma once

#include "update/qt/moduleupdatemanagerstate.h"

class BaseModuleUpdateManager;
class ModuleUpdateManagerCustomizer;

// Stores (save true) or restores a manager's progress. A restore fills the
// record with workers made through the customizer.
class ModuleUpdateManagerSerializer
{
public:
    virtual ~ModuleUpdateManagerSerializer() = default;
    virtual bool serialize(bool save, BaseModuleUpdateManager* manager, ModuleUpdateManagerState& state,
                           ModuleUpdateManagerCustomizer* customizer) = 0;
};
