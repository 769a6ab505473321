#pragma once

#include "omxlinuxnamedmutex.h"

// Two named mutexes: one under the name, one under globalObjectName(name).
class omxLinuxNamedMutexPair
{
public:
    omxLinuxNamedMutexPair(const QString& name, bool createNow);

    void create();
    const omxLinuxNamedMutex& local() const { return m_local; }
    const omxLinuxNamedMutex& global() const { return m_global; }

private:
    omxLinuxNamedMutex m_local;
    omxLinuxNamedMutex m_global;
};
