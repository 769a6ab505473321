/*
 * Interface for fetching update data, with success reported by retrieve() itself.
 */
#pragma once

#include "update/qt/basemoduleupdateworker.h"

// The download stage.
class ModuleUpdateDataRetriever : public BaseModuleUpdateWorker
{
public:
    virtual bool retrieve() = 0;
};
