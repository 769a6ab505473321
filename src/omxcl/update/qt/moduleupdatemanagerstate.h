#pragma once

#include "update/qt/basemoduleupdatechecker.h"
#include "update/qt/moduleupdatedatainstaller.h"
#include "update/qt/moduleupdatedataretriever.h"
#include "update/qt/updateinitiator.h"

#include <memory>

// What a serializer stores of a manager, or restores for it.
struct ModuleUpdateManagerState
{
    int stage = 0;
    int state = 0;
    update_initiator initiator = 0;
    unsigned initiatorId = 0;
    std::shared_ptr<BaseModuleUpdateChecker> checker;
    std::shared_ptr<ModuleUpdateDataRetriever> retriever;
    std::shared_ptr<ModuleUpdateDataInstaller> installer;
};
