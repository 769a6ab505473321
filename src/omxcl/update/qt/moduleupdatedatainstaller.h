/*
 * Interface of the worker that installs an update and reports restart needs.
 */
#pragma once

#include "update/qt/basemoduleupdateworker.h"

// The install stage.
class ModuleUpdateDataInstaller : public BaseModuleUpdateWorker
{
public:
    virtual bool install() = 0;
    virtual bool restartRequired() const = 0;
};
