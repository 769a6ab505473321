#pragma once

#include "appmessagedialogs.h"

// The answers of a process without windows: the question is logged and its
// default button taken, so that a headless start never waits for an answer.
class AppLogMessageDialogs : public AppMessageDialogs
{
public:
    Button ask(Icon icon, const QString& title, const QString& text, int buttons, Button defaultButton) override;
};
