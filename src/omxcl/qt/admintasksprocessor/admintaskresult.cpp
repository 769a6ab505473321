/*
 * Reads and writes a task's result as JSON through one serialize(); the type travels as its name,
 * such as "create_process", and the first value that fails ends the chain.
 */
#include "qt/admintasksprocessor/admintaskresult.h"

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializationiostream.h"

bool AdminTaskResult::serialize(omxSerializationIoStream& io, unsigned flags)
{
    return io.serializeValue("type", type, adminTaskTypeNames) && io.serializeValue("id", id) &&
        io.serializeValue("error", error) && io.serializeOptionalObject("createProcess", createProcess, flags);
}

bool AdminTaskResult::fromJson(const std::string& text)
{
    return omxJsonReadWholeObject(*this, text);
}
