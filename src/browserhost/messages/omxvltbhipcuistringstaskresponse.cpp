/*
 * Puts the menu texts into a nested object and the common response members beside it.
 */
#include "omxvltbhipcuistringstaskresponse.h"

#include "update/qt/omxserializationiostream.h"

bool omxVltBhIpcUiStringsTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    // A null child, or a text that fails, ends the serialization before the common members are
    // reached.
    const auto strings = io.child("strings");
    if (!strings || !strings->serializeValue("dllink", dllink) || !strings->serializeValue("dlall", dlall)
        || !strings->serializeValue("dlselected", dlselected) || !strings->serializeValue("dlvideo", dlvideo)
        || !strings->serializeValue("dlbyvlt", dlbyvlt))
        return false;
    return omxVltBhIpcTaskResponse::serialize(io, flags);
}
