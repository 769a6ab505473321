/*
 * Writes the key's state and code ahead of the common response members.
 */
#include "omxvltbhipckeystatetaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcKeyStateTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (io.isReading())
        return false;
    // The number is written from a double copy, which leaves keyCode itself untouched.
    double code = keyCode;
    return io.serializeNativeBool("pressed", pressed) && io.serializeNativeNumber("keyCode", code)
        && omxVltBhIpcTaskResponse::serialize(io, flags);
}
