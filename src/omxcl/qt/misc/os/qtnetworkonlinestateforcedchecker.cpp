/*
 * Supplies only the constructor; the check itself is left to subclasses.
 */
#include "qtnetworkonlinestateforcedchecker.h"

QtNetworkOnlineStateForcedChecker::QtNetworkOnlineStateForcedChecker(QObject* parent) : QObject(parent)
{
}
