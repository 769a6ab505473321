/*
 * Interface that stores one record per module name: state() hands it out through a parameter,
 * which leaves the return value free for a bool.
 */
#pragma once

#include "update/qt/qtappupdatemanagerpersiststate.h"

#include <QString>

// The stored progress of each module's update manager.
class AbstractQtAppUpdateManagersPersistStatesManager
{
public:
    virtual ~AbstractQtAppUpdateManagersPersistStatesManager() = default;
    virtual bool state(const QString& moduleName, QtAppUpdateManagerPersistState& out) = 0;
    virtual bool updateState(const QString& moduleName, const QtAppUpdateManagerPersistState& state) = 0;
};
