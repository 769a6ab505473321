/*
 * Reads and writes the started program's exit code as "exitCode" in JSON.
 */
#include "qt/admintasksprocessor/createprocessadmintaskresult.h"

#include "update/qt/omxserializationiostream.h"

bool CreateProcessAdminTaskResult::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("exitCode", exitCode);
}
