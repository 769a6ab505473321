/*
 * Forwards the parent to QObject; subclasses supply the roaming state.
 */
#include "qtabstractnetworkstatus.h"

QtAbstractNetworkStatus::QtAbstractNetworkStatus(QObject* parent) : QObject(parent)
{
}
