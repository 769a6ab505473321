/*
 * Sets a program path and template once, at construction; the base class then checks whether that
 * file exists and fills in the path.
 */
#include "qthuorongantivirusmanager.h"

#include "programfilesfolder.h"

QtHuorongAntivirusManager::QtHuorongAntivirusManager()
{
    setExecutablePath(QStringLiteral("%1/Huorong/Sysdiag/bin/HipsMain.exe").arg(programFilesFolderOrDefault()));
    setArgumentsTemplate(QStringLiteral("-s %path%"));
}

QString QtHuorongAntivirusManager::displayName() const
{
    return QStringLiteral("Huorong Internet Security");
}
