#pragma once

#include "setupinstallationmanager.h"

class AbstractBridgeFiles;

// The previous version's installation.
class Vlt5InstallationManager : public SetupInstallationManager
{
public:
    explicit Vlt5InstallationManager(const QStringList& folders = configFolders());

    QString mainProgramPath() const { return programPath(QStringLiteral("vlt")); }
    QString browserHostPath() const { return programPath(QStringLiteral("tabrelay")); }

    // Whether the folder may receive copies and be emptied: an absolute,
    // canonical folder holding "vlt" or "tabrelay" at its top that is none of
    // "/", the home folder or a folder above it, the user's XDG folders and
    // /usr, /bin, /etc, /opt, /var. A registration anyone of the user's
    // programs can write must not empty a folder that holds other things.
    bool folderMayBeChanged(const AbstractBridgeFiles& files) const;
    static bool isChangeableFolder(const QString& folder, const AbstractBridgeFiles& files);

    // Copies of ownExecutable replace "vlt", then "tabrelay"; both are tried.
    bool replaceProgramsWithSelf(AbstractBridgeFiles& files, const QString& ownExecutable) const;
};
