#include "update/qt/basemoduleupdateinfo.h"

#include <cmath>
#include <cstdint>

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializationiostream.h"

namespace {

// A version sent as a JSON number: truncated toward zero; one beyond a
// 64-bit integer names no version.
bool versionFromNumber(double number, std::string& version)
{
    const double whole = std::trunc(number);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return false;
    version = std::to_string(static_cast<int64_t>(whole));
    return true;
}

} // namespace

bool BaseModuleUpdateInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    // The parcel is optional on reading and always written.
    io.serializeValue("parcel", parcel);
    if (io.isReading()) {
        if (io.serializeValue("version", version))
            return true;
        double number = 0;
        return io.serializeNativeNumber("version", number) && versionFromNumber(number, version);
    }
    return io.serializeValue("version", version);
}

bool BaseModuleUpdateInfo::fromJson(const std::string& text)
{
    return omxJsonReadWholeObject(*this, text);
}
