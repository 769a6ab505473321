/*
 * Takes the kernel release from uname() and cuts its leading numbers into major, minor and build.
 */
#include "omxlinuxosversion.h"

#include <QSysInfo>

#include <sys/utsname.h>

namespace {

QString kernelRelease()
{
    struct utsname names {};
    // The empty string passes through the parser without a step and leaves all three numbers at 0.
    if (::uname(&names) != 0)
        return QString();
    return QString::fromLatin1(names.release);
}

} // namespace

omxLinuxOsVersion::omxLinuxOsVersion() : omxLinuxOsVersion(kernelRelease())
{
}

omxLinuxOsVersion::omxLinuxOsVersion(const QString& release)
{
    // leading numbers separated by dots; the rest (ABI, flavour) is not a version
    int numbers[3] = {0, 0, 0};
    int index = 0;
    bool inNumber = false;
    for (QChar c : release) {
        if (c.isDigit()) {
            numbers[index] = numbers[index] * 10 + c.digitValue();
            inNumber = true;
            // Returns before the members are set, so one oversized number makes the whole version
            // 0.0.0. The limit also keeps the next multiplication by 10 within int.
            if (numbers[index] > 1000000)
                return;
        } else if (c == QLatin1Char('.') && inNumber && index < 2) {
            ++index;
            inNumber = false;
        } else {
            break;
        }
    }
    m_major = numbers[0];
    m_minor = numbers[1];
    m_build = numbers[2];
}

QString omxLinuxOsVersion::familyName() const
{
    return QStringLiteral("Linux");
}

QString linuxVersionString()
{
    const omxLinuxOsVersion version;
    return QStringLiteral("%1.%2").arg(version.majorVersion()).arg(version.minorVersion());
}

QString cpuArchitecture()
{
    return QSysInfo::currentCpuArchitecture();
}
