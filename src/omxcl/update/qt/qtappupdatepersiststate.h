#pragma once

#include <QDateTime>

// The update check times of one updatable module; invalid times are unset.
struct QtAppUpdatePersistState
{
    QDateTime lastCheckTime;
    QDateTime lastSuccCheckTime;
    QDateTime lastFailedCheckTime;
    quint32 flags = 0;

    friend bool operator==(const QtAppUpdatePersistState& a, const QtAppUpdatePersistState& b)
    {
        return a.lastCheckTime == b.lastCheckTime && a.lastSuccCheckTime == b.lastSuccCheckTime
               && a.lastFailedCheckTime == b.lastFailedCheckTime && a.flags == b.flags;
    }
};
