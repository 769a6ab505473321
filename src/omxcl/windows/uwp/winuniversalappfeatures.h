#pragma once

#include "qt/misc/notifications/baseuinotificationsmanager.h"
#include "windows/uwp/abstractuwpappinfo.h"

#include <memory>
#include <string>

// The feature interface of the optional storefeatures library (its one
// export "features" returns the process-wide object). Standard-library types
// cross the boundary, so the library is built with the program's compiler.
class WinUniversalAppFeatures
{
public:
    virtual ~WinUniversalAppFeatures() = default;
    virtual bool initialize(bool alreadyInitialized) = 0;
    virtual bool uninitialize() = 0;
    // Owned by the caller, which frees them through the library's code.
    virtual std::unique_ptr<BaseUiNotificationsManager> createToastsNotificationsManager(const std::wstring& appId) = 0;
    virtual std::unique_ptr<AbstractUwpAppInfo> createUwpAppInfo() = 0;
};

extern "C" {
using WinUniversalAppFeaturesEntry = WinUniversalAppFeatures* (*)();
}
