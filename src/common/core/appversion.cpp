#include "appversion.h"

#include <cstring>

extern "C" char vltVersionStamp[64];

QString appVersionString()
{
    // Read at run time: the bytes may have been stamped after the build.
    const char* slot = vltVersionStamp;
    asm volatile("" : "+r"(slot));
    const char* colon = static_cast<const char*>(std::memchr(slot, ':', sizeof vltVersionStamp));
    if (!colon)
        return QString();
    const char* version = colon + 1;
    const char* end = static_cast<const char*>(std::memchr(version, '\0', slot + sizeof vltVersionStamp - version));
    return QString::fromLatin1(version, end ? end - version : slot + sizeof vltVersionStamp - version);
}
