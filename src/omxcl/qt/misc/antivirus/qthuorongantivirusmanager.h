#pragma once

#include "qtstandardantivirusmanager.h"

// Huorong Internet Security's scanner, at its fixed place under Program Files.
class QtHuorongAntivirusManager : public QtStandardAntivirusManager
{
public:
    QtHuorongAntivirusManager();

    QString displayName() const override;
};
