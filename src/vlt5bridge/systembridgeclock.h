/*
 * Declares the bridge clock that reads real time and really blocks the calling thread.
 */
#pragma once

#include "abstractbridgeclock.h"

class SystemBridgeClock : public AbstractBridgeClock
{
public:
    double nowSeconds() const override;
    void sleepMs(int ms) override;
};
