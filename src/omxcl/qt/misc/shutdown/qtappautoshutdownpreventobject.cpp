/*
 * Passes the parent to QObject; the answer itself is left to subclasses.
 */
#include "qtappautoshutdownpreventobject.h"

QtAppAutoShutdownPreventObject::QtAppAutoShutdownPreventObject(QObject* parent) : QObject(parent)
{
}
