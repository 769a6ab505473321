#pragma once

#include <string>

#include "update/qt/omxserializable.h"

// A program for the admin service to start.
class CreateProcessAdminTask : public omxSerializable
{
public:
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    std::string exe;
    // The whole argument text, one string.
    std::string args;
    bool wait = false;
    // Start it with the account of the requesting process, not the service's.
    bool asClientUser = false;
};
