/*
 * Keeps the message texts as string literals, so the returned pointers stay valid for the whole
 * run and callers must not free them.
 */
#include "abstractbridgenotifier.h"

const char* AbstractBridgeNotifier::updateNoticeText()
{
    return "Veltrane was updated.\n\nPlease restart Veltrane, and then restart your web browser to finish updates.";
}

const char* AbstractBridgeNotifier::launchFailureText()
{
    return "Failed to launch. Please reinstall.";
}

const char* AbstractBridgeNotifier::noUserToLaunchAsText()
{
    return "Running as root without SUDO_UID or PKEXEC_UID: Veltrane is not started. Start it as your own user.";
}
