#pragma once

#include <QString>

// A reversible change of a file name, such as an extra partial-file extension.
class AbstractFileNameModifier
{
public:
    virtual ~AbstractFileNameModifier() = default;
    virtual bool isActive() const = 0;
    virtual bool isModified(const QString& fileName) const = 0;
    virtual QString modify(const QString& fileName, bool add) const = 0;
    virtual QString extension() const = 0;
};
