#pragma once

#include "omxosversionbase.h"

// The kernel release as a version: "6.1.0-13-amd64" is 6, 1, build 0. A
// release that cannot be read gives 0.0.
class omxLinuxOsVersion : public omxOsVersionBase
{
public:
    omxLinuxOsVersion();
    // For tests: a release text as uname gives it.
    explicit omxLinuxOsVersion(const QString& release);

    QString familyName() const override;
    int majorVersion() const override { return m_major; }
    int minorVersion() const override { return m_minor; }
    int buildNumber() const override { return m_build; }

private:
    int m_major = 0;
    int m_minor = 0;
    int m_build = 0;
};

// "major.minor" of the running kernel.
QString linuxVersionString();
// The processor architecture of the running system.
QString cpuArchitecture();
