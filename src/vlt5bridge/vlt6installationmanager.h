#pragma once

#include "setupinstallationmanager.h"

// The current version's installation, whose "vlt" the copies start.
class Vlt6InstallationManager : public SetupInstallationManager
{
public:
    explicit Vlt6InstallationManager(const QStringList& folders = configFolders());

    QString mainProgramPath() const { return programPath(QStringLiteral("vlt")); }
};
