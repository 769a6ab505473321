/*
 * Writes the handshake answer's own members ahead of the common response members and stops at the
 * first one that fails.
 */
#include "omxvltbhipchandshaketaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcHandshakeTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (io.isReading())
        return false;
    return io.serializeValue("version", version) && io.serializeNativeBool("bt", bt) && io.serializeNativeBool("yt", yt)
        && omxVltBhIpcTaskResponse::serialize(io, flags);
}
