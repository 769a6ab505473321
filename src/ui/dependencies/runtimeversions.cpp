/*
 * Orders two version texts by parsing both, without their outer spaces, into AppVersion.
 */
#include "runtimeversions.h"

#include "update/qt/appversion.h"

int compareRuntimeVersions(const QString& a, const QString& b)
{
    AppVersion va;
    AppVersion vb;
    va.fromString(a.trimmed().toStdString());
    vb.fromString(b.trimmed().toStdString());
    return AppVersion::compare(va, vb);
}
