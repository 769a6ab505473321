/*
 * Reads the programs folder from the environment and gives it forward slashes.
 */
#include "programfilesfolder.h"

#include <QtGlobal>

QString programFilesFolder()
{
    // In a 32-bit process on 64-bit Windows "programfiles" names the x86 folder, so "programw6432"
    // goes first.
    QString folder = qEnvironmentVariable("programw6432");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("programfiles");
    return folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString programFilesFolderOrDefault()
{
    const QString folder = programFilesFolder();
    return folder.isEmpty() ? QStringLiteral("C:/Program Files") : folder;
}
