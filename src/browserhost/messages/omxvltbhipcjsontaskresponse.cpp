/*
 * Handles the relayed text under "json" first and the common response members after it.
 */
#include "omxvltbhipcjsontaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcJsonTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    return io.serializeValue("json", json) && omxVltBhIpcTaskResponse::serialize(io, flags);
}
