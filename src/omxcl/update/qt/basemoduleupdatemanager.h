#pragma once

#include "update/qt/basemoduleupdateworker.h"
#include "update/qt/moduleupdateinfo.h"
#include "update/qt/updateinitiator.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class BaseModuleUpdateManager;
using ModuleUpdateStateCallback = std::function<void(BaseModuleUpdateManager*)>;

// One module's update, stage by stage. Readers may be called from any thread
// while a stage runs; what they hand out stays valid while the caller holds it.
class BaseModuleUpdateManager
{
public:
    virtual ~BaseModuleUpdateManager() = default;
    virtual bool isAutoCheckAllowed() = 0;
    virtual bool checkForUpdates() = 0;
    virtual bool updatesAvailable() const = 0;
    virtual std::shared_ptr<const ModuleUpdateInfo> updateInfo() const = 0;
    virtual bool downloadUpdates() = 0;
    virtual bool installUpdates() = 0;
    virtual int stage() const = 0;
    virtual int state() const = 0;
    virtual bool canDownloadUpdates() const = 0;
    virtual bool updatesDownloaded() const = 0;
    virtual bool canInstallUpdates() const = 0;
    virtual bool updatesInstalled() const = 0;
    virtual std::shared_ptr<OperationProgress> currentProgress() const = 0;
    virtual bool abort() = 0;
    // Aborts the running stage, whatever step it is at, and refuses every
    // later one: for an owner about to wait for the thread that runs them.
    virtual void shutDown() = 0;
    virtual bool restartRequired() const = 0;
    virtual bool onAppStateChanged(int appState) = 0;
    virtual int installPrerequisitesResult() const = 0;
    virtual bool setStateChangedCallback(ModuleUpdateStateCallback callback) = 0;
    virtual bool isNotifyingStateChange() const = 0;
    virtual bool reset() = 0;
    virtual std::string lastError() const = 0;
    virtual void setInitiator(update_initiator initiator, unsigned initiatorId) = 0;
    virtual std::pair<update_initiator, unsigned> initiator() const = 0;
    virtual bool persistState(bool save) = 0;
    virtual void setAutoInstall(bool enable, int appState) = 0;
    virtual std::shared_ptr<BaseModuleUpdateWorker> worker(int index) const = 0;
    virtual std::shared_ptr<BaseModuleUpdateWorker> currentWorker() const = 0;
};
