#pragma once

#include <QString>

// The few modal questions the core asks before any window exists. The
// program answers them with message boxes; tests answer them themselves.
class AppMessageDialogs
{
public:
    enum Icon
    {
        Information,
        Warning,
        Critical,
    };

    enum Button
    {
        NoButton = 0,
        Ok = 0x1,
        Yes = 0x2,
        Abort = 0x4,
        Retry = 0x8,
        No = 0x10,
    };

    virtual ~AppMessageDialogs();

    // The button chosen; `buttons` is an or of Button values.
    virtual Button ask(Icon icon, const QString& title, const QString& text, int buttons, Button defaultButton) = 0;
};
