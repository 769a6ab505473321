#include "abstractbridgenotifier.h"

const char* AbstractBridgeNotifier::updateNoticeText()
{
    return "Veltrane was updated.\n\nPlease restart Veltrane, and then restart your web browser to finish updates.";
}

const char* AbstractBridgeNotifier::launchFailureText()
{
    return "Failed to launch. Please reinstall.";
}
