#pragma once

#include <QString>

#include <functional>

// The two signature checks of the service: the client program's and the task
// programs', each with its own signer names.
class AdminServiceSignatures
{
public:
    using Check = std::function<bool(const QString& path)>;

    AdminServiceSignatures() = delete;

    static Check clientCheck();
    static Check taskProgramCheck();
};
