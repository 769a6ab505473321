#pragma once

#include <QString>
#include <string>

#include "update/qt/moduleupdateinfo.h"

// The update information the program uses: where the installer is, how to
// run it and its change log, besides the version and parcel.
class QtModuleUpdateInfo : public ModuleUpdateInfo
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // The rich change log when there is one, else the plain one; the service
    // writes line breaks as a backslash and n.
    QString changelog() const;

    std::string downloadURL;
    std::string installParameters;
    std::string installerLaunchAppParameter;
    std::string changelogPlain;
    std::string changelogRich;
};
