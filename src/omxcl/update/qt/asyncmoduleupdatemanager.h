/*
 * Wraps a BaseModuleUpdateManager so that its stages run off the caller's thread. Check, download,
 * install and reset queue a number and return without waiting for the stage, so their true means
 * queued, not done. The readers, setters and abort() go straight to the inner manager on the
 * caller's thread, even during a stage, and rely on it to allow that.
 */
#pragma once

#include "qt/misc/omxraisesvaevents.h"
#include "update/qt/basemoduleupdatemanager.h"
#include "update/qt/threadsmanager.h"

#include <deque>
#include <memory>
#include <mutex>

// Runs check, download, install and reset of the inner manager one at a time
// on a worker thread of its own, which sleeps while no task waits; everything
// else is passed on directly.
// Raises event 0 with the bool result after each check, download and install.
class AsyncModuleUpdateManager : public BaseModuleUpdateManager, public omxRaisesVaEvents
{
public:
    // Takes ownership. The inner manager must not be null: the forwarding calls and the destructor
    // use it unchecked.
    explicit AsyncModuleUpdateManager(std::unique_ptr<BaseModuleUpdateManager> inner);
    ~AsyncModuleUpdateManager() override;

    bool isAutoCheckAllowed() override { return m_inner->isAutoCheckAllowed(); }
    bool checkForUpdates() override { return queueTask(TaskCheck); }
    bool updatesAvailable() const override { return m_inner->updatesAvailable(); }
    std::shared_ptr<const ModuleUpdateInfo> updateInfo() const override { return m_inner->updateInfo(); }
    bool downloadUpdates() override { return queueTask(TaskDownload); }
    bool installUpdates() override { return queueTask(TaskInstall); }
    int stage() const override { return m_inner->stage(); }
    int state() const override { return m_inner->state(); }
    bool canDownloadUpdates() const override { return m_inner->canDownloadUpdates(); }
    bool updatesDownloaded() const override { return m_inner->updatesDownloaded(); }
    bool canInstallUpdates() const override { return m_inner->canInstallUpdates(); }
    bool updatesInstalled() const override { return m_inner->updatesInstalled(); }
    std::shared_ptr<OperationProgress> currentProgress() const override { return m_inner->currentProgress(); }
    // Bypasses the queue, so it reaches a stage that is running now; tasks still queued stay there
    // and run afterwards.
    bool abort() override { return m_inner->abort(); }
    void shutDown() override;
    bool restartRequired() const override { return m_inner->restartRequired(); }
    bool onAppStateChanged(int appState) override { return m_inner->onAppStateChanged(appState); }
    int installPrerequisitesResult() const override { return m_inner->installPrerequisitesResult(); }
    bool setStateChangedCallback(ModuleUpdateStateCallback callback) override
    {
        // Passed on unchanged: this wrapper does not put itself in place of the manager pointer
        // that the callback receives.
        return m_inner->setStateChangedCallback(callback);
    }
    bool isNotifyingStateChange() const override { return m_inner->isNotifyingStateChange(); }
    bool reset() override;
    std::string lastError() const override { return m_inner->lastError(); }
    void setInitiator(update_initiator initiator, unsigned initiatorId) override
    {
        m_inner->setInitiator(initiator, initiatorId);
    }
    std::pair<update_initiator, unsigned> initiator() const override { return m_inner->initiator(); }
    bool persistState(bool save) override { return m_inner->persistState(save); }
    void setAutoInstall(bool enable, int appState) override { m_inner->setAutoInstall(enable, appState); }
    std::shared_ptr<BaseModuleUpdateWorker> worker(int index) const override { return m_inner->worker(index); }
    std::shared_ptr<BaseModuleUpdateWorker> currentWorker() const override { return m_inner->currentWorker(); }

    // Still owned here and gone with this object. A stage called through this pointer skips the
    // queue and runs on the caller's thread.
    BaseModuleUpdateManager* inner() const { return m_inner.get(); }
    // True while a task runs or waits.
    bool isBusy() const;

    enum Task
    {
        // Numbering starts at 1 because workerLoop() uses 0 for having found no task.
        TaskReset = 1,
        TaskCheck = 2,
        TaskDownload = 3,
        TaskInstall = 4,
    };

private:
    bool queueTask(int task);
    // Body of the worker thread. A stop request ends it even if tasks wait; those are dropped, not
    // run.
    void workerLoop();
    void runTask(int task);

    std::unique_ptr<BaseModuleUpdateManager> m_inner;
    // Guards m_tasks and m_busy; mutable so that isBusy() can lock it while const.
    mutable std::mutex m_tasksMutex;
    std::deque<int> m_tasks;
    // Stays true until runTask() returns, so it is still set while the result event is being
    // raised.
    bool m_busy = false;
    // Under m_threads.mutex(): a task waits for the worker.
    bool m_taskQueued = false;
    // Declared last and therefore destroyed first, before the mutex and queue that its thread
    // works with.
    ThreadsManager m_threads;
};
