/*
 * Nests the call's outcome under "videoSniffer" and lets the common response members follow beside
 * it.
 */
#include "omxvltbhipcvideosniffertaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcVideoSnifferTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (io.isReading())
        return false;
    return io.serializeObject("videoSniffer", videoSniffer, flags) && omxVltBhIpcTaskResponse::serialize(io, flags);
}
