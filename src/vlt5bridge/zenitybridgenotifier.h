#pragma once

#include "abstractbridgenotifier.h"

// Message boxes through zenity (found on PATH only), else lines on standard
// error. The previous version's window is never found on this system.
class ZenityBridgeNotifier : public AbstractBridgeNotifier
{
public:
    void showUpdateNotice() override;
    void showLaunchFailure() override;
    void showNoUserToLaunchAs() override;
    bool activatePreviousWindow() override { return false; }

private:
    void show(const char* kind, const char* text);
};
