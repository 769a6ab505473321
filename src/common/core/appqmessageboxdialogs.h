#pragma once

#include "appmessagedialogs.h"

// Message boxes without parent. Without a display (the offscreen or minimal
// platform, or no GUI application at all) the text is logged and the default
// button taken, so that a headless start never waits for an answer.
class AppQMessageBoxDialogs : public AppMessageDialogs
{
public:
    Button ask(Icon icon, const QString& title, const QString& text, int buttons, Button defaultButton) override;

    static bool canShowWindows();
};
