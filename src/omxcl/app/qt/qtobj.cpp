/*
 * Passes the parent to QObject and adds no behaviour.
 */
#include "qtobj.h"

QtObj::QtObj(QObject* parent) : QObject(parent)
{
}
