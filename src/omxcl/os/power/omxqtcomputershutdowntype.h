/*
 * Numbers the three power requests, which QtOsComputerShutdown::perform() passes on as plain ints
 * from 0 to 2.
 */
#pragma once

#include <QObject>

namespace OmxQt {
Q_NAMESPACE

enum ComputerShutdownType
{
    ShutdownComputer = 0,
    SuspendComputer = 1,
    HibernateComputer = 2,
};
Q_ENUM_NS(ComputerShutdownType)
}

Q_DECLARE_METATYPE(OmxQt::ComputerShutdownType)
