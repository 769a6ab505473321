#pragma once

#include "qtabstractregistryvaluesreader.h"

// There is no registry here: no key opens, no value reads.
class QtLinuxRegistryValuesReader : public QtAbstractRegistryValuesReader
{
public:
    bool keyExists(Root root, const QString& key) const override;
    Value value(Root root, const QString& key, const QString& name, int maxBytes) const override;
};
