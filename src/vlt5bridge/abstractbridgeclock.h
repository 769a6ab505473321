#pragma once

#include <QtGlobal>

// Time for the helper's waits, so that tests drive them.
class AbstractBridgeClock
{
public:
    virtual ~AbstractBridgeClock() = default;
    virtual double nowSeconds() const = 0;
    virtual void sleepMs(int ms) = 0;
};
