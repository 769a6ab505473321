#pragma once

#include <QString>

namespace keyvalue {

// A key of a key/value form, from the literal that names it.
inline QString k(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace keyvalue
