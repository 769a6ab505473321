/*
 * Extends the base record with where and how to run the installer and the change logs. One
 * serialize path serves reading and writing, and a failure of the base or of either required text
 * ends it early.
 */
#include "update/qt/qtmoduleupdateinfo.h"

#include "update/qt/omxserializationiostream.h"

bool QtModuleUpdateInfo::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!ModuleUpdateInfo::serialize(io, flags))
        return false;
    if (!io.serializeValue("downloadURL", downloadURL) || !io.serializeValue("installParameters", installParameters))
        return false;
    const bool reading = io.isReading();
    // Optional when reading; a write of text never fails.
    const bool launch = io.serializeValue("installerLaunchAppParameter", installerLaunchAppParameter);
    // Each result gets its own variable, so a field that fails does not keep the next one from
    // being tried.
    const bool plain = io.serializeValue("changelogPlain", changelogPlain);
    const bool rich = io.serializeValue("changelogRich", changelogRich);
    return reading || (launch && plain && rich);
}

QString QtModuleUpdateInfo::changelog() const
{
    QString text = QString::fromStdString(changelogRich.empty() ? changelogPlain : changelogRich);
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}
