#pragma once

#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/moduleupdatemanagercustomizer.h"
#include "update/qt/moduleupdatemanagerserializer.h"

#include <atomic>
#include <memory>
#include <mutex>

// Runs the stages in the calling thread. Stages exclude each other; readers
// never wait for a running stage: workers sit behind shared pointers swapped
// under a short lock, stage and state are one atomic value.
class ModuleUpdateManager : public BaseModuleUpdateManager
{
public:
    ModuleUpdateManager(std::unique_ptr<ModuleUpdateManagerCustomizer> customizer,
                        std::unique_ptr<ModuleUpdateManagerSerializer> serializer);
    ~ModuleUpdateManager() override;

    bool isAutoCheckAllowed() override;
    bool checkForUpdates() override;
    bool updatesAvailable() const override;
    std::shared_ptr<const ModuleUpdateInfo> updateInfo() const override;
    bool downloadUpdates() override;
    bool installUpdates() override;
    int stage() const override;
    int state() const override;
    bool canDownloadUpdates() const override;
    bool updatesDownloaded() const override;
    bool canInstallUpdates() const override;
    bool updatesInstalled() const override;
    std::shared_ptr<OperationProgress> currentProgress() const override;
    bool abort() override;
    void shutDown() override;
    bool restartRequired() const override;
    bool onAppStateChanged(int appState) override;
    int installPrerequisitesResult() const override;
    bool setStateChangedCallback(ModuleUpdateStateCallback callback) override;
    bool isNotifyingStateChange() const override;
    bool reset() override;
    std::string lastError() const override;
    void setInitiator(update_initiator initiator, unsigned initiatorId) override;
    std::pair<update_initiator, unsigned> initiator() const override;
    bool persistState(bool save) override;
    void setAutoInstall(bool enable, int appState) override;
    std::shared_ptr<BaseModuleUpdateWorker> worker(int index) const override;
    std::shared_ptr<BaseModuleUpdateWorker> currentWorker() const override;

private:
    struct Workers
    {
        std::shared_ptr<BaseModuleUpdateChecker> checker;
        // The checker whose answer is complete; a running check writes into
        // the new checker, so readers keep seeing this one.
        std::shared_ptr<BaseModuleUpdateChecker> answered;
        std::shared_ptr<ModuleUpdateDataRetriever> retriever;
        std::shared_ptr<ModuleUpdateDataChecker> dataChecker;
        std::shared_ptr<ModuleUpdateInstallPrerequisitesChecker> prerequisitesChecker;
        std::shared_ptr<ModuleUpdateDataInstaller> installer;
    };

    static bool downloaded(int stage, int state);
    void setStageState(int stage, int state);
    void notify();
    Workers workers() const;
    bool resetInStage();
    bool recheckDownloadedData();

    std::atomic<int> m_stageState{0};
    std::unique_ptr<ModuleUpdateManagerCustomizer> m_customizer;
    std::unique_ptr<ModuleUpdateManagerSerializer> m_serializer;
    mutable std::mutex m_mutex;
    Workers m_workers;
    ModuleUpdateStateCallback m_callback;
    update_initiator m_initiator = 0;
    unsigned m_initiatorId = 0;
    bool m_autoInstall = false;
    int m_autoInstallAppState = 2;
    std::atomic<int> m_appState{0};
    std::atomic<bool> m_notifying{false};
    std::atomic<bool> m_aborted{false};
    // For good: set before the running stage's worker is read, checked by
    // a stage after it has published its worker and state.
    std::atomic<bool> m_shutDown{false};
    // Held by a running stage only; recursive so a callback may start a stage.
    std::recursive_mutex m_stageMutex;
};
