#pragma once

#include <cstdint>
#include <string>

class omxSerializationIoStream;

// Members of the earlier parse-result records: integers travel as decimal
// text inside JSON strings, read by standard stream extraction (a JSON
// number, no digits or a value out of range fail).
bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int32_t& value);
bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int64_t& value);
