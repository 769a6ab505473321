#pragma once

#include <QSharedPointer>

#include "qttoggleswitchsimpleobject.h"

// A new switch, off and without parent, registered with the objects tracker
// under its class name; the last reference deletes it.
QSharedPointer<QtToggleSwitchSimpleObject> makeToggleSwitchSimpleObject();
