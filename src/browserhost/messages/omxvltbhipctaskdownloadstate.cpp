/*
 * Both members are required; "state" is not tried when "url" fails.
 */
#include "omxvltbhipctaskdownloadstate.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcTaskDownloadState::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("url", url) && io.serializeValue("state", state);
}
