#pragma once

#include <QObject>

// The four sets of traffic limits; a mode is stored by its enumerator name.
namespace TrafficUsageMode {
Q_NAMESPACE

enum Mode
{
    Snail = 0,
    Low = 1,
    Medium = 2,
    High = 3
};
Q_ENUM_NS(Mode)

} // namespace TrafficUsageMode
