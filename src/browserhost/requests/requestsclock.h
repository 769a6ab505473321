#pragma once

#include <ctime>
#include <functional>

// The "now" of the request tables, in seconds; tests inject their own.
using RequestsClock = std::function<time_t()>;

inline RequestsClock systemRequestsClock()
{
    return [] { return std::time(nullptr); };
}
