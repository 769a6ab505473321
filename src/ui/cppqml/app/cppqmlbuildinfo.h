#pragma once

#include <QDateTime>
#include <QString>

// Facts about this build, fixed when it was configured and compiled.
namespace CppQmlBuildInfo {

// The first nine hexadecimal digits of the source revision.
QString versionHash();
int copyrightFirstYear();
int copyrightLastYear();
QDateTime buildDateTime();
// The compiler's date ("Dec  7 2026") and time ("10:05:00") as a date-time.
QDateTime parseBuildDateTime(const QString& date, const QString& time);

} // namespace CppQmlBuildInfo
