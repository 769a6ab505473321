#pragma once

#include <QString>
#include <QVariant>

// Named facts of the program that are not settings.
class QtAppMiscDataKeeper
{
public:
    virtual ~QtAppMiscDataKeeper() = default;
    // An invalid value when nothing is stored under the name.
    virtual QVariant read(const QString& name) = 0;
    virtual bool write(const QString& name, const QVariant& value) = 0;
    // true when the statement ran, also when there was no such row.
    virtual bool remove(const QString& name) = 0;
};
