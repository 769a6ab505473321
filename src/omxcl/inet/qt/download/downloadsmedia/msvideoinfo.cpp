/*
 * Carries a listed video's texts through the stream under names equal to the members'; the first
 * failure skips the rest.
 */
#include "msvideoinfo.h"

#include "update/qt/omxserializationiostream.h"

bool MsVideoInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("title", title) && io.serializeValue("video_url", video_url)
        && io.serializeValue("video_id", video_id) && io.serializeValue("img_url", img_url)
        && io.serializeValue("duration", duration) && io.serializeValue("views", views)
        && io.serializeValue("upload_time", upload_time);
}
