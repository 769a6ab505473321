/*
 * Gives both integer widths one function name, so a record's member type alone picks the overload.
 */
#include "msrecordfields.h"

#include "update/qt/omxserializationiostream.h"

bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int32_t& value)
{
    return io.serializeValue(name, value);
}

bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int64_t& value)
{
    return io.serializeValue(name, value);
}
