/*
 * Defaults for scanners: the display name doubles as the uid, and a scanner counts as supported
 * unless overridden.
 */
#include "qtabstractantivirusmanager.h"

QtAbstractAntivirusManager::~QtAbstractAntivirusManager() = default;

QString QtAbstractAntivirusManager::uid() const
{
    return displayName();
}

bool QtAbstractAntivirusManager::isSupported() const
{
    return true;
}
