/*
 * Reads a window handle and the action to apply to it, both required, and an optional wait flag.
 */
#include "windowtask.h"

#include <cstdlib>

#include "update/qt/omxserializationiostream.h"

namespace {
const std::pair<WindowTask::Action, const char*> windowTaskActionNames[] = {
    {WindowTask::Show, "show"},
    {WindowTask::Hide, "hide"},
};
}

bool WindowTask::serialize(omxSerializationIoStream& io, unsigned)
{
    if (!io.isReading())
        return false;
    // The handle arrives as text: "0x1F" becomes 31, and text without a leading number becomes 0.
    std::string handle;
    if (!io.serializeValue("windowHandle", handle))
        return false;
    // Base 0: decimal, "0x" hexadecimal, a leading "0" octal.
    windowHandle = std::strtoll(handle.c_str(), nullptr, 0);
    // windowHandle has already been overwritten when this fails.
    if (!io.serializeValue("action", action, windowTaskActionNames))
        return false;
    io.serializeValue("needWait", needWait);
    return true;
}
