/*
 * Serializes the four fields in one chain, where the first failure ends it and makes the result
 * false.
 */
#include "omxvltbhipcbrowserproxyinfo.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcBrowserProxyInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("type", type) && io.serializeValue("protocol", protocol)
        && io.serializeValue("addr", addr) && io.serializeValue("port", port);
}
