/*
 * Carries one format record through the stream, texts directly and numbers through msSerializeInt.
 */
#include "msvideoformatinfo.h"

#include "msrecordfields.h"
#include "update/qt/omxserializationiostream.h"

bool MsVideoFormatInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    // The sizes take the 64-bit overload, width and height the 32-bit one. A failure leaves the
    // members after it untouched.
    return io.serializeValue("fileExt", fileExt) && io.serializeValue("videoUrl", videoUrl)
        && io.serializeValue("audioUrl", audioUrl) && msSerializeInt(io, "videoContentSize", videoContentSize)
        && msSerializeInt(io, "audioContentSize", audioContentSize) && msSerializeInt(io, "videoWidth", videoWidth)
        && msSerializeInt(io, "videoHeight", videoHeight) && io.serializeValue("videoTag", videoTag)
        && io.serializeValue("audioTag", audioTag);
}
