#include "msrecordfields.h"

#include <locale>
#include <sstream>

#include "update/qt/omxserializationiostream.h"

namespace {

template <typename T>
bool serializeIntAsText(omxSerializationIoStream& io, const std::string& name, T& value)
{
    if (!io.isReading()) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        std::string text = out.str();
        return io.serializeValue(name, text);
    }
    std::string text;
    if (!io.serializeValue(name, text))
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T read {};
    in >> read;
    if (in.fail())
        return false;
    value = read;
    return true;
}

} // namespace

bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int32_t& value)
{
    return serializeIntAsText(io, name, value);
}

bool msSerializeInt(omxSerializationIoStream& io, const std::string& name, int64_t& value)
{
    return serializeIntAsText(io, name, value);
}
