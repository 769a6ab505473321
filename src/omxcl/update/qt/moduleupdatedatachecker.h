#pragma once

#include "update/qt/basemoduleupdateworker.h"

// Decides whether downloaded data may be installed.
class ModuleUpdateDataChecker : public BaseModuleUpdateWorker
{
public:
    virtual bool check() { return true; }
};
