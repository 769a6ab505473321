#pragma once

#include "qtstandardantivirusmanager.h"

// The scanner the user configures; its program and template come from the
// settings "AntivirusPath" and "AntivirusArgs".
class QtUserCustomAntivirusManager : public QtStandardAntivirusManager
{
public:
    QString uid() const override;
    QString displayName() const override;
};
