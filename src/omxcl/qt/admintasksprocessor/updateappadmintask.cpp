#include "qt/admintasksprocessor/updateappadmintask.h"

#include "update/qt/omxserializationiostream.h"

bool UpdateAppAdminTask::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!io.serializeValue("createProcessAfterUpdate", createProcessAfterUpdate) ||
        !io.serializeOptionalObject("createProcess", createProcess, flags))
        return false;
    // Older senders leave it out: it never fails a read.
    const bool restart = io.serializeValue("restartServerAfterUpdate", restartServerAfterUpdate);
    return io.isReading() || restart;
}
