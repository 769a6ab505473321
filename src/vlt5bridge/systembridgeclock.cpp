/*
 * Reads time from the steady clock, which wall-clock changes do not move, so only differences
 * between two readings mean something.
 */
#include "systembridgeclock.h"

#include <chrono>
#include <thread>

double SystemBridgeClock::nowSeconds() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemBridgeClock::sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
