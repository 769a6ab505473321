/*
 * Carries a preview image's size and address through the stream, stopping at the first failure.
 */
#include "msvideopreviewinfo.h"

#include "msrecordfields.h"
#include "update/qt/omxserializationiostream.h"

bool MsVideoPreviewInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return msSerializeInt(io, "height", height) && msSerializeInt(io, "width", width) && io.serializeValue("url", url);
}
