#pragma once

#include <QMetaType>
#include <QString>

// A tag as the user defined it; color is a name QColor reads ("#rrggbb").
struct QtTagInfo
{
    QString name;
    QString color;

    bool operator==(const QtTagInfo&) const = default;
};

Q_DECLARE_METATYPE(QtTagInfo)
