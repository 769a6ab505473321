/*
 * Resolves the program once, at construction, so a later change of PATH does not reach an existing
 * object.
 */
#include "qtlinuxstandardantivirusmanager.h"

#include <QStandardPaths>

QtLinuxStandardAntivirusManager::QtLinuxStandardAntivirusManager(const QString& uid, const QString& displayName,
                                                                 const QString& executableName, const QString& folder,
                                                                 const QString& argumentsTemplate)
    : m_uid(uid), m_displayName(displayName)
{
    // findExecutable returns an empty string when PATH holds no such program, which makes
    // isAvailable() false.
    if (folder.isEmpty())
        setExecutablePath(QStandardPaths::findExecutable(executableName));
    else
        setExecutablePath(programInFolder(folder, executableName));
    setArgumentsTemplate(argumentsTemplate);
}
