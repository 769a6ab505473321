#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// What the update service offers for a module, as far as every reader needs
// it: the version and the parcel of extra data (a JSON text of its own).
class BaseModuleUpdateInfo : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // Reads a reply; false unless the text is one whole JSON value and its
    // required members read. Callers discard the record on false.
    bool fromJson(const std::string& text);

    std::string version;
    std::string parcel;
};
