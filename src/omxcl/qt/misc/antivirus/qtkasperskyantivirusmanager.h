#pragma once

#include "qtstandardantivirusmanager.h"

#include <QSharedPointer>

class QtAbstractRegistryValuesReader;

// Kaspersky's "avp.com", found beside the program registered to open its AVP files.
class QtKasperskyAntivirusManager : public QtStandardAntivirusManager
{
public:
    explicit QtKasperskyAntivirusManager(QSharedPointer<QtAbstractRegistryValuesReader> reader = {});

    QString displayName() const override;
};
