#pragma once

// The messages the switch helper shows and the previous window it raises.
class AbstractBridgeNotifier
{
public:
    virtual ~AbstractBridgeNotifier() = default;

    // "Veltrane was updated." ...; returns once the user closed it.
    virtual void showUpdateNotice() = 0;
    // "Failed to launch. Please reinstall."
    virtual void showLaunchFailure() = 0;
    // Run as root with no user to start the program as: said on the standard
    // error output only, since a window or a browser would run as root.
    virtual void showNoUserToLaunchAs() = 0;
    // Brings the previous main program's window to the front; false when none was found.
    virtual bool activatePreviousWindow() = 0;

    static const char* updateNoticeText();
    static const char* launchFailureText();
    static const char* noUserToLaunchAsText();
};
