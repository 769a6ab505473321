#pragma once

#include <QMetaType>

// Registers T under an alias name unless a type already holds that name, so
// that several objects can each make sure of the types their queued signals carry.
template <class T> void qtRegisterMetaTypeOnce(const char* name)
{
    if (!QMetaType::fromName(name).isValid())
        qRegisterMetaType<T>(name);
}
