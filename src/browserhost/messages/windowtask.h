#pragma once

#include <cstdint>
#include <string>

#include "update/qt/omxserializable.h"

// What the window task asks of a window. Read only: writing fails.
class WindowTask : public omxSerializable
{
public:
    enum Action
    {
        Show = 0,
        Hide = 1
    };

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    int64_t windowHandle = 0;
    Action action = Show;
    bool needWait = false;
};
