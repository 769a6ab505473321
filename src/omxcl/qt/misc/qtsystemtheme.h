#pragma once

#include <QObject>

// The system's light or dark appearance; the values of Qt's colour scheme.
class QtSystemTheme
{
    Q_GADGET
public:
    enum Theme
    {
        Unknown = 0,
        Light = 1,
        Dark = 2,
    };
    Q_ENUM(Theme)
};
