#pragma once

#include <QList>

#include <functional>

// Puts the computer into one of the OmxQt::ComputerShutdownType states.
class OsComputerShutdown
{
public:
    virtual ~OsComputerShutdown() = default;
    // True when the request went out; the system may still refuse it.
    virtual bool perform(int kind) = 0;
    // Answers, in the caller's thread and maybe later, the kinds the system
    // would carry out now without asking anyone. None where nobody can tell.
    virtual void queryAvailable(std::function<void(QList<int>)> answer) { answer({}); }
};
