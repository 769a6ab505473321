/*
 * Stores the flag before emitting, so a listener calling isRunning() sees the new value.
 */
#include "qtrunningobject.h"

QtRunningObject::QtRunningObject(QObject* parent) : QObject(parent)
{
}

bool QtRunningObject::setRunning(bool value)
{
    if (m_running.load() == value)
        return false;
    m_running.exchange(value);
    emit running(value);
    return m_running.load() == value;
}
