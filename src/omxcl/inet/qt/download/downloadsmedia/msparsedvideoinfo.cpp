/*
 * Carries one parsed media, nested lists included, through the stream under fixed member names,
 * stopping at the first member that fails.
 */
#include "msparsedvideoinfo.h"

#include "update/qt/omxserializationiostream.h"

bool MsParsedVideoInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeObject("urlsList", urlsList, 0) && io.serializeObject("previews", previews, 0)
        && io.serializeValue("title", title) && io.serializeValue("videoDate", videoDate)
        && io.serializeValue("cookies", cookies) && io.serializeObject("subtitles", subtitles, 0);
}
