#pragma once

#include "update/qt/basemoduleupdateworker.h"

// Whether an installation may start now.
class ModuleUpdateInstallPrerequisitesChecker : public BaseModuleUpdateWorker
{
public:
    virtual bool check() = 0;
    // 0 when nothing blocked the last check, 1 when the application state did.
    virtual int blockingReason() const = 0;
    virtual void setAppState(int appState) = 0;
};
