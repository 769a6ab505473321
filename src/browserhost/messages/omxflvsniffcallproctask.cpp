/*
 * Maps each field of the request to its key, with the same calls for reading and writing.
 */
#include "omxflvsniffcallproctask.h"

#include "update/qt/omxserializationiostream.h"

bool omxFlvSniffCallProcTask::serialize(omxSerializationIoStream& io, unsigned)
{
    io.serializeValue("webPageUrl", webPageUrl);
    io.serializeValue("frameUrl", frameUrl);
    io.serializeValue("swfUrl", swfUrl);
    io.serializeValue("flashVars", flashVars);
    io.serializeValue("otherSwfUrls", otherSwfUrls);
    io.serializeValue("otherFlashVars", otherFlashVars);
    io.serializeValue("url", url);
    io.serializeValue("srcTabUrl", srcTabUrl);
    io.serializeValue("requestHeaders", requestHeaders);
    io.serializeValue("responseHeaders", responseHeaders);
    io.serializeValue("requestId", requestId);
    // Only this last call decides the result; what the calls above return is ignored, so they
    // cannot make the whole fail.
    return io.serializeValue("name", name);
}
