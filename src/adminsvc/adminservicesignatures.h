#pragma once

#include <QString>

#include <functional>

// The two signature checks of the service: the client program's and the task
// programs', each with its own signer names. Their trust file and names come
// from "adminsvc.ini" beside the program, which only the service's user may
// write; until it has been read and found safe, nothing passes.
class AdminServiceSignatures
{
public:
    using Check = std::function<bool(const QString& path)>;

    AdminServiceSignatures() = delete;

    // Reads the settings file of `folder`; false (and nothing passes) when it
    // or its trust file is missing, not ours or writable by group or others.
    static bool loadSettings(const QString& folder);
    static Check clientCheck();
    static Check taskProgramCheck();
};
