#pragma once

#include "update/qt/baseupdatetargetmoduledetails.h"

// The name and version of the module an updater is registered for.
class UpdateTargetModuleDetails : public BaseUpdateTargetModuleDetails
{
public:
    UpdateTargetModuleDetails(std::string name, std::string version);
    std::string name() const override { return m_name; }
    std::string version() const override { return m_version; }

private:
    std::string m_name;
    std::string m_version;
};
