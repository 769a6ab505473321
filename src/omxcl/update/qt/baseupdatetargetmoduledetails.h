#pragma once

#include <string>

// The program's description of an updatable module (UTF-8).
class BaseUpdateTargetModuleDetails
{
public:
    virtual ~BaseUpdateTargetModuleDetails() = default;
    virtual std::string name() const = 0;
    virtual std::string version() const = 0;
};
