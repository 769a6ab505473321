/*
 * Moves both strings into members; the getters hand out copies.
 */
#include "updatetargetmoduledetails.h"

UpdateTargetModuleDetails::UpdateTargetModuleDetails(std::string name, std::string version)
    : m_name(std::move(name)), m_version(std::move(version))
{
}
