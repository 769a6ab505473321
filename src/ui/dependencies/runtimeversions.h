#pragma once

#include <QString>

// -1, 0 or 1 as AppVersion orders the two texts; a text without numbers is lowest.
int compareRuntimeVersions(const QString& a, const QString& b);
