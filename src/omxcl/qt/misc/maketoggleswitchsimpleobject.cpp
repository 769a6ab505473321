/*
 * Leaves construction and registration to makeTrackedQObject, passing no arguments.
 */
#include "maketoggleswitchsimpleobject.h"

#include "app/qt/qtqobjectstracker.h"

QSharedPointer<QtToggleSwitchSimpleObject> makeToggleSwitchSimpleObject()
{
    return makeTrackedQObject<QtToggleSwitchSimpleObject>();
}
