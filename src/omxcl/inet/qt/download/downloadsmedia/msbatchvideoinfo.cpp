/*
 * Reads or writes a page's fields in a fixed order and stops at the first failure.
 */
#include "msbatchvideoinfo.h"

#include "update/qt/omxserializationiostream.h"

bool MsBatchVideoInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeObject("channel_info", channel_info, 0) && io.serializeObject("videos", videos, 0)
        && io.serializeValue("url_more", url_more);
}
