#pragma once

#include <QString>
#include <QStringList>

// What an installation trusts, in "adminsvc.ini" of its program folder: the
// trust file ("trustFile", relative to the folder) and the signer names of its
// programs ("executableSignerNames") and of its installers
// ("installerSignerNames"), comma separated. The packages carry it; the admin
// service and the update check of the same folder read it.
struct InstallationSignatureSettings
{
    static constexpr const char fileName[] = "adminsvc.ini";

    QString filePath;
    // Absolute; empty when the file names none.
    QString trustFile;
    QStringList executableSignerNames;
    QStringList installerSignerNames;

    // false when the folder has no such file or it does not read.
    bool read(const QString& folder);
};
