#pragma once

#include "qtabstracttoggleswitchsimpleobject.h"

// A switch anyone may set, from any thread.
class QtToggleSwitchSimpleObject : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    explicit QtToggleSwitchSimpleObject(QObject* parent = nullptr);

    using QtAbstractToggleSwitchSimpleObject::setSwitchedOn;
};
