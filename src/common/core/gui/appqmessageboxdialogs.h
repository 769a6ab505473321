#pragma once

#include "applogmessagedialogs.h"

// Message boxes without parent. Without a display (the offscreen or minimal
// platform, or no GUI application at all) the answer is the headless one.
class AppQMessageBoxDialogs : public AppLogMessageDialogs
{
public:
    Button ask(Icon icon, const QString& title, const QString& text, int buttons, Button defaultButton) override;

    static bool canShowWindows();
};
