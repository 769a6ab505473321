/*
 * Passes the parent on; how a copy is made is left to subclasses.
 */
#include "qtcloneableobject.h"

QtCloneableObject::QtCloneableObject(QObject* parent) : QObject(parent)
{
}
