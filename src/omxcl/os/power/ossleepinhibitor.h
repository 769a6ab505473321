#pragma once

#include <QString>

// What keeps the computer from sleeping on idle while held. The answer of the
// system may come later; release() also drops a request still on its way.
class OsSleepInhibitor
{
public:
    virtual ~OsSleepInhibitor() = default;
    virtual void acquire(const QString& appName, const QString& reason) = 0;
    virtual void release() = 0;
};
