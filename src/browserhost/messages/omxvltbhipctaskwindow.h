#pragma once

#include <memory>

#include "windowtask.h"

// The window payload: its members are those of the window task it holds.
class omxVltBhIpcTaskWindow : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override { return task->serialize(io, flags); }

    std::shared_ptr<WindowTask> task = std::make_shared<WindowTask>();
};
