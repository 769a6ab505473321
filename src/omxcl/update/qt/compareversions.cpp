#include "update/qt/compareversions.h"

#include "qtapplogstream.h"
#include "update/qt/appversion.h"

int compareVersions(const QString& v1, const QString& v2)
{
    AppVersion ver1, ver2;
    // Logged, not fatal: a version without numbers still compares (lowest).
    OMX_ASSERT(ver1.fromString(v1.toStdString()));
    OMX_ASSERT(ver2.fromString(v2.toStdString()));
    return AppVersion::compare(ver1, ver2);
}
