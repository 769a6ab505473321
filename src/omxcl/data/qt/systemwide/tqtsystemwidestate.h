#pragma once

#include "qtsystemwidestate.h"

#include <cstring>
#include <type_traits>

// A shared state holding one plain record.
template <class T>
class TQtSystemWideState : public QtSystemWideState
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using QtSystemWideState::QtSystemWideState;

    int stateSize() const override { return int(sizeof(T)); }

    // One data access each; take the semaphore around them.
    T readRecord()
    {
        T record;
        std::memcpy(&record, lockData(), sizeof(T));
        unlockData();
        return record;
    }
    void writeRecord(const T& record)
    {
        std::memcpy(lockData(), &record, sizeof(T));
        unlockData();
    }
};
