/*
 * Holds a switch's state in an atomic, so reading it from another thread needs no lock.
 */
#include "qtabstracttoggleswitchsimpleobject.h"

QtAbstractToggleSwitchSimpleObject::QtAbstractToggleSwitchSimpleObject(QObject* parent)
    : QtToggleSwitchObject(parent)
{
}

bool QtAbstractToggleSwitchSimpleObject::isSwitchedOn() const
{
    return m_on.load();
}

void QtAbstractToggleSwitchSimpleObject::setSwitchedOn(bool on)
{
    if (m_on.load() == on)
        return;
    // Stored before the signal, so a slot that calls isSwitchedOn() reads the new value.
    m_on.store(on);
    emit switchedOnChanged();
}
