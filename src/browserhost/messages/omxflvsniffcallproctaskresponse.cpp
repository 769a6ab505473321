/*
 * Serializes the three texts in order; the first failure skips the rest and is returned.
 */
#include "omxflvsniffcallproctaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxFlvSniffCallProcTaskResponse::serialize(omxSerializationIoStream& io, unsigned)
{
    return io.serializeValue("result", result) && io.serializeValue("error", error)
        && io.serializeValue("error2", error2);
}
