/*
 * Only constructs the base; the header makes its setter public.
 */
#include "qttoggleswitchsimpleobject.h"

QtToggleSwitchSimpleObject::QtToggleSwitchSimpleObject(QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent)
{
}
