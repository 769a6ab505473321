#pragma once

// Puts the computer into one of the OmxQt::ComputerShutdownType states.
class OsComputerShutdown
{
public:
    virtual ~OsComputerShutdown() = default;
    // True when the request went out; the system may still refuse it.
    virtual bool perform(int kind) = 0;
};
