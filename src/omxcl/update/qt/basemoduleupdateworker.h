#pragma once

#include "update/qt/toperationprogress.h"

#include <memory>
#include <string>

// The worker of one update stage. progress() and errorText() are read from
// other threads while the stage runs, so implementations keep them safe: a
// progress object they replace is handed out by shared pointer.
class BaseModuleUpdateWorker
{
public:
    virtual ~BaseModuleUpdateWorker() = default;
    // May point at the worker itself; callers keep the worker alive with it.
    virtual std::shared_ptr<OperationProgress> progress() const { return nullptr; }
    virtual std::string errorText() const { return {}; }
};
