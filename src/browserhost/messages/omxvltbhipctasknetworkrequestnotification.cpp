/*
 * Takes six members without checking their results, so a request that lacks headers or data is
 * still accepted; "type" alone decides the outcome.
 */
#include "omxvltbhipctasknetworkrequestnotification.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcTaskNetworkRequestNotification::serialize(omxSerializationIoStream& io, unsigned)
{
    io.serializeValue("url", url);
    io.serializeValue("srcTabUrl", srcTabUrl);
    io.serializeValue("requestId", requestId);
    io.serializeValue("requestHeaders", requestHeaders);
    io.serializeValue("responseHeaders", responseHeaders);
    io.serializeValue("data", data);
    return io.serializeValue("type", type);
}
