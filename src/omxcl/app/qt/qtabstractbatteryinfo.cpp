/*
 * Forwards the parent to QObject; the battery readings come from subclasses.
 */
#include "qtabstractbatteryinfo.h"

QtAbstractBatteryInfo::QtAbstractBatteryInfo(QObject* parent) : QObject(parent)
{
}
