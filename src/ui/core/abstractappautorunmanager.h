#pragma once

// Starts the program, hidden, when the user logs on.
class AbstractAppAutorunManager
{
public:
    virtual ~AbstractAppAutorunManager() = default;
    virtual bool isSupported() = 0;
    // True when the change was made.
    virtual bool setEnabled(bool on) = 0;
    virtual bool isEnabled() = 0;
};
