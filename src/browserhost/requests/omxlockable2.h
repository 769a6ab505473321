#pragma once

// Something that hands out a held lock of its own mutex.
template <class Mutex, class Lock>
class omxLockable2
{
public:
    virtual ~omxLockable2() = default;
    virtual Lock lock() = 0;
};
