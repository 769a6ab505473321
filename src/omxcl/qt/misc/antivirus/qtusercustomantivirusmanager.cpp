/*
 * Gives a fixed uid, since the empty display name cannot serve as one.
 */
#include "qtusercustomantivirusmanager.h"

QString QtUserCustomAntivirusManager::uid() const
{
    return QStringLiteral("userCustom");
}

QString QtUserCustomAntivirusManager::displayName() const
{
    return QString();
}
