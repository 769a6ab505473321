#pragma once

#include "windows/uwp/winuniversalappfeatures.h"

// The library's features on Linux: notifications through the desktop's
// notification service, the package information of a Flatpak or Snap
// sandbox. There is no runtime to set up: initialize(false) only checks that
// the session bus is there.
class LinuxUniversalAppFeaturesLib : public WinUniversalAppFeatures
{
public:
    bool initialize(bool alreadyInitialized) override;
    bool uninitialize() override;
    std::unique_ptr<BaseUiNotificationsManager> createToastsNotificationsManager(const std::wstring& appId) override;
    std::unique_ptr<AbstractUwpAppInfo> createUwpAppInfo() override;

private:
    bool m_alreadyInitialized = false;
};
