/*
 * Interface that stores one record per module name; state() returns it by value, with no bool
 * beside it to report a failure.
 */
#pragma once

#include "update/qt/qtappupdatepersiststate.h"

#include <QString>

// Check times and flags per module.
class AbstractQtAppUpdatePersistStatesManager
{
public:
    virtual ~AbstractQtAppUpdatePersistStatesManager() = default;
    virtual QtAppUpdatePersistState state(const QString& moduleName) = 0;
    virtual bool updateState(const QString& moduleName, const QtAppUpdatePersistState& state) = 0;
};
