#pragma once

#include "update/qt/basemoduleupdateworker.h"
#include "update/qt/moduleupdateinfo.h"

#include <memory>

// The check stage: asks the update service and holds its answer.
class BaseModuleUpdateChecker : public BaseModuleUpdateWorker
{
public:
    virtual bool checkForUpdates() = 0;
    virtual bool updatesAvailable() const = 0;
    virtual ModuleUpdateInfo* updateInfo() const = 0;
    virtual void setUpdateInfo(std::unique_ptr<ModuleUpdateInfo> info) = 0;
    virtual bool isSameUpdate(const ModuleUpdateInfo* a, const ModuleUpdateInfo* b) const = 0;
};
