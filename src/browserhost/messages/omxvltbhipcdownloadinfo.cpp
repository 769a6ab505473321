#include "omxvltbhipcdownloadinfo.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcDownloadInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    io.serializeValue("suggestedName", suggestedName);
    io.serializeValue("httpReferer", httpReferer);
    io.serializeValue("documentUrl", documentUrl);
    io.serializeValue("userAgent", userAgent);
    io.serializeValue("httpCookies", httpCookies);
    io.serializeValue("httpPostData", httpPostData);
    io.serializeValue("originalUrl", originalUrl);
    io.serializeValue("fileSize", fileSize);
    return io.serializeValue("url", url);
}
