/*
 * Reads and writes the program to start under fixed JSON names, ending at the first value that
 * fails.
 */
#include "qt/admintasksprocessor/createprocessadmintask.h"

#include "update/qt/omxserializationiostream.h"

bool CreateProcessAdminTask::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("exe", exe) && io.serializeValue("args", args) && io.serializeValue("wait", wait) &&
        io.serializeValue("asClientUser", asClientUser);
}
