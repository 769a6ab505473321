#pragma once

#include <QString>

// -1, 0 or 1 as v1 is lower than, equal to or higher than v2, by
// AppVersion::compare. A text without numbers logs an assertion and compares
// as a version with no parts.
int compareVersions(const QString& v1, const QString& v2);
