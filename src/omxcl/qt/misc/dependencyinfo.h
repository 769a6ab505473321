#pragma once

#include <QMetaType>
#include <QString>

// One component a script plug-in needs, from the "dependencies" object of its
// manifest: the key is the name, "minVersion" the lowest acceptable version.
struct DependencyInfo
{
    QString name;
    QString minVersion; // empty: any version

    bool operator==(const DependencyInfo& o) const { return name == o.name && minVersion == o.minVersion; }
};

Q_DECLARE_METATYPE(DependencyInfo)
