#pragma once

#include "update/qt/toperationprogress.h"

#include <string>

// A blocking acquisition, run from a worker thread.
class DataProvider
{
public:
    virtual bool provide() = 0;
    virtual OperationProgress* progress() { return nullptr; }
    virtual std::string errorText() const { return {}; }
    virtual ~DataProvider() = default;
};
