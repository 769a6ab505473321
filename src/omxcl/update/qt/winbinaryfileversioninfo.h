#pragma once

#include <QString>
#include <string>

#include "update/qt/appversion.h"
#include "update/qt/omxserializable.h"

class QIODevice;
class WinVersionResource;

// The version resource of a Windows executable (an installer): the version
// numbers of its fixed part and nine texts of its string table, read from
// the file's bytes on any system. Also a record with a key/value form.
class WinBinaryFileVersionInfo : public omxSerializable
{
public:
    explicit WinBinaryFileVersionInfo(const QString& path = QString());

    // false, with every field empty, when the file has no readable version resource.
    bool read(const QString& path);
    bool read(QIODevice* device);

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string SpecialBuild;
    AppVersion productVersion;
    AppVersion fileVersion;

private:
    void clear();
    bool parse(const WinVersionResource& resource);
    // The raw search for the first string table's key, used when the
    // resource has no translation table.
    static QString firstStringTableKey(const WinVersionResource& resource, int fixedEnd);
};
