#pragma once

#include <string>

class BaseUiNotificationsManager;
class UwpAppInfo;

// The feature interface of the optional storefeatures library (its one
// export "features" returns the process-wide object).
class WinUniversalAppFeatures
{
public:
    virtual ~WinUniversalAppFeatures() = default;
    virtual bool initialize(bool alreadyInitialized) = 0;
    virtual bool uninitialize() = 0;
    // Owned by the caller; null when it cannot be created.
    virtual BaseUiNotificationsManager* createToastsNotificationsManager(std::wstring appUserModelId) = 0;
    virtual UwpAppInfo* createUwpAppInfo() = 0;
};

extern "C" {
using WinUniversalAppFeaturesEntry = WinUniversalAppFeatures* (*)();
}
