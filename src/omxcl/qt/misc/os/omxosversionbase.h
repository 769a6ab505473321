#pragma once

#include <QString>

// The running system's name and version numbers.
class omxOsVersionBase
{
public:
    virtual QString familyName() const = 0;
    virtual int majorVersion() const = 0;
    virtual int minorVersion() const = 0;
    virtual int buildNumber() const = 0;
    virtual ~omxOsVersionBase() = default;
};
