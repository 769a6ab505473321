/*
 * Binds the inherited installation lookup to the current version's installer id.
 */
#include "vlt6installationmanager.h"

#include "vlt5bridgeconstants.h"

Vlt6InstallationManager::Vlt6InstallationManager(const QStringList& folders)
    : SetupInstallationManager(QString::fromLatin1(Vlt5Bridge::CurrentInstallerId), folders)
{
}
