/*
 * Reads and writes an admin task as JSON through one serialize(), so both directions share the
 * same member names; the chain stops at the first value that fails.
 */
#include "qt/admintasksprocessor/admintask.h"

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializationiostream.h"

bool AdminTask::serialize(omxSerializationIoStream& io, unsigned flags)
{
    return io.serializeValue("type", type, adminTaskTypeNames) && io.serializeValue("id", id) &&
        io.serializeValue("clientPid", clientPid) && io.serializeOptionalObject("createProcess", createProcess, flags) &&
        io.serializeOptionalObject("updateApp", updateApp, flags);
}

bool AdminTask::fromJson(const std::string& text)
{
    return omxJsonReadWholeObject(*this, text);
}
