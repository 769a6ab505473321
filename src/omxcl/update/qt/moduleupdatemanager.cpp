/*
 * Drives a module's update through check, download, data check, prerequisites check and install.
 * The check, download and install calls run in the caller's thread under m_stageMutex, get their
 * workers from the customizer, publish them in m_workers under m_mutex and announce each step
 * through notify(). Readers use a snapshot of the workers or an atomic load instead of the stage
 * lock. A download needs an answered check, and an install needs downloaded data. abort() and
 * shutDown() also bypass the stage lock and work through flags and the current progress.
 */
#include "update/qt/moduleupdatemanager.h"

#include "update/qt/qtupdate.h"

namespace {

constexpr int kStateBits = 8;

// Stage and state share one int so that a single atomic load gives a matching pair. Stage 2 with
// state 3 packs to 2 * 256 + 3 = 515; 515 >> 8 gives 2 back and 515 & 255 gives 3. A state must
// stay below 256 or it loses its high bits.
int packStageState(int stage, int state)
{
    return (stage << kStateBits) | (state & ((1 << kStateBits) - 1));
}

} // namespace

ModuleUpdateManager::ModuleUpdateManager(std::unique_ptr<ModuleUpdateManagerCustomizer> customizer,
                                         std::unique_ptr<ModuleUpdateManagerSerializer> serializer)
    : m_customizer(std::move(customizer)), m_serializer(std::move(serializer))
{
}

ModuleUpdateManager::~ModuleUpdateManager()
{
    // Workers may refer to what the customizer made; they go first.
    m_workers = {};
}

bool ModuleUpdateManager::isAutoCheckAllowed()
{
    return m_customizer && m_customizer->isAutoCheckAllowed();
}

int ModuleUpdateManager::stage() const
{
    return m_stageState.load() >> kStateBits;
}

int ModuleUpdateManager::state() const
{
    return m_stageState.load() & ((1 << kStateBits) - 1);
}

void ModuleUpdateManager::setStageState(int stage, int state)
{
    m_stageState.store(packStageState(stage, state));
}

// From the prerequisites check on, the data counts as downloaded whatever the state, so an install
// that failed there can be tried again. A data check counts only when it has finished well.
bool ModuleUpdateManager::downloaded(int stage, int state)
{
    return (stage == QtUpdate::PostDownloadCheck && state == QtUpdate::Finished) || stage == QtUpdate::PreInstallCheck ||
           stage == QtUpdate::InstallUpdates;
}

ModuleUpdateManager::Workers ModuleUpdateManager::workers() const
{
    std::lock_guard lock(m_mutex);
    return m_workers;
}

// Copies the callback and calls it without m_mutex, because the callback may use methods that take
// this non-recursive mutex. It runs on the stage's thread with m_stageMutex held.
void ModuleUpdateManager::notify()
{
    ModuleUpdateStateCallback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
    }
    if (!callback)
        return;
    m_notifying = true;
    callback(this);
    m_notifying = false;
}

bool ModuleUpdateManager::updatesAvailable() const
{
    auto checker = workers().answered;
    return checker && checker->updatesAvailable();
}

// The returned handle shares ownership of the checker, which owns the info, so a later swap of
// m_workers does not invalidate it.
std::shared_ptr<const ModuleUpdateInfo> ModuleUpdateManager::updateInfo() const
{
    auto checker = workers().answered;
    if (!checker || !checker->updateInfo())
        return nullptr;
    return std::shared_ptr<const ModuleUpdateInfo>(checker, checker->updateInfo());
}

bool ModuleUpdateManager::canDownloadUpdates() const
{
    return state() != QtUpdate::InProgress && updatesAvailable();
}

bool ModuleUpdateManager::updatesDownloaded() const
{
    // Loaded once, since separate stage() and state() calls could mix two different changes.
    const int packed = m_stageState.load();
    return downloaded(packed >> kStateBits, packed & ((1 << kStateBits) - 1));
}

bool ModuleUpdateManager::canInstallUpdates() const
{
    const int packed = m_stageState.load();
    const int st = packed & ((1 << kStateBits) - 1);
    return st != QtUpdate::InProgress && downloaded(packed >> kStateBits, st);
}

bool ModuleUpdateManager::updatesInstalled() const
{
    return m_stageState.load() == packStageState(QtUpdate::InstallUpdates, QtUpdate::Finished);
}

// A new check does not throw away an update already downloaded or installed: if it fails or finds
// the same update, the previous checker and stage come back. The return value speaks of the check
// alone, so it can be false while the state ends as Finished.
bool ModuleUpdateManager::checkForUpdates()
{
    std::lock_guard stageLock(m_stageMutex);
    if (m_shutDown)
        return false;
    std::shared_ptr<BaseModuleUpdateChecker> checker;
    {
        auto id = initiator();
        checker = m_customizer ? std::shared_ptr<BaseModuleUpdateChecker>(m_customizer->updateChecker(id.first, id.second))
                               : nullptr;
    }
    if (!checker)
        return false;
    const bool hadInstalled = updatesInstalled();
    const bool hadDownloaded = updatesDownloaded();
    const bool keepsPrevious = hadInstalled || hadDownloaded;

    std::shared_ptr<BaseModuleUpdateChecker> previous;
    {
        // The answered checker stays in place, so updateInfo() and updatesAvailable() serve the
        // old answer during the check.
        std::lock_guard lock(m_mutex);
        previous = m_workers.checker;
        m_workers.checker = checker;
    }
    setStageState(QtUpdate::CheckUpdates, QtUpdate::InProgress);
    notify();

    // Tested again because shutDown() does not wait for the stage lock and may have come since the
    // first test, for instance from the callback.
    const bool result = !m_shutDown && checker->checkForUpdates();

    const int returnStage = hadInstalled ? QtUpdate::InstallUpdates : QtUpdate::PostDownloadCheck;
    bool putBack = false;
    int newStage = QtUpdate::CheckUpdates;
    int newState = result ? QtUpdate::Finished : QtUpdate::Failed;
    // With downloaded data, a failed check ends at PostDownloadCheck and Finished, so installing
    // is possible again. Without it, the same failure ends at CheckUpdates and Failed.
    if (keepsPrevious) {
        newState = QtUpdate::Finished;
        if (!result || (previous && previous->isSameUpdate(previous->updateInfo(), checker->updateInfo()))) {
            putBack = true;
            newStage = returnStage;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_workers.checker = putBack ? previous : checker;
        m_workers.answered = m_workers.checker;
    }
    setStageState(newStage, newState);
    notify();
    return result;
}

// Downloads and verifies in one call. The last setStageState() keeps the stage that was reached,
// so a broken download fails as DownloadUpdates and refused data as PostDownloadCheck, and
// lastError() asks the matching worker.
bool ModuleUpdateManager::downloadUpdates()
{
    std::lock_guard stageLock(m_stageMutex);
    m_aborted = false;
    // After the reset: a shutdown that comes later leaves m_aborted set.
    if (m_shutDown || !canDownloadUpdates())
        return false;
    setStageState(QtUpdate::DownloadUpdates, QtUpdate::InProgress);
    notify();

    auto info = updateInfo();
    std::shared_ptr<ModuleUpdateDataRetriever> retriever(m_customizer->dataRetriever(info.get()));
    {
        std::lock_guard lock(m_mutex);
        m_workers.retriever = retriever;
    }
    bool ok = false;
    // An abort that came before the worker was stored reached no progress.
    if (retriever && !m_aborted && retriever->retrieve() && !m_aborted) {
        setStageState(QtUpdate::PostDownloadCheck, QtUpdate::InProgress);
        notify();
        std::shared_ptr<ModuleUpdateDataChecker> dataChecker(m_customizer->dataChecker(info.get(), retriever.get()));
        {
            std::lock_guard lock(m_mutex);
            m_workers.dataChecker = dataChecker;
        }
        ok = dataChecker && dataChecker->check();
    }
    setStageState(stage(), ok ? QtUpdate::Finished : QtUpdate::Failed);
    notify();
    return ok;
}

// The caller must hold the stage lock. A data checker left from the download is reused; after a
// restore there is none, since the record does not carry it, so one is built from the restored
// retriever. On success the state stays InProgress for installUpdates() to move on.
bool ModuleUpdateManager::recheckDownloadedData()
{
    // The file may have sat on disk since an earlier run: check it again.
    setStageState(QtUpdate::PostDownloadCheck, QtUpdate::InProgress);
    notify();
    auto w = workers();
    auto info = updateInfo();
    std::shared_ptr<ModuleUpdateDataChecker> dataChecker = w.dataChecker;
    if (!dataChecker) {
        dataChecker = std::shared_ptr<ModuleUpdateDataChecker>(m_customizer->dataChecker(info.get(), w.retriever.get()));
        std::lock_guard lock(m_mutex);
        m_workers.dataChecker = dataChecker;
    }
    if (dataChecker && dataChecker->check() && !m_aborted)
        return true;
    setStageState(QtUpdate::PostDownloadCheck, QtUpdate::Failed);
    notify();
    return false;
}

// The installer is created only after both the data and the prerequisites have passed. Unmet
// prerequisites leave PreInstallCheck and Failed, from which the call can be repeated; refused
// data leaves PostDownloadCheck and Failed, from which canInstallUpdates() says no.
bool ModuleUpdateManager::installUpdates()
{
    std::lock_guard stageLock(m_stageMutex);
    m_aborted = false;
    if (m_shutDown || !canInstallUpdates())
        return false;
    if (!recheckDownloadedData())
        return false;
    auto prerequisites = workers().prerequisitesChecker;
    if (!prerequisites) {
        prerequisites = std::shared_ptr<ModuleUpdateInstallPrerequisitesChecker>(m_customizer->installPrerequisitesChecker());
        std::lock_guard lock(m_mutex);
        m_workers.prerequisitesChecker = prerequisites;
    }
    setStageState(QtUpdate::PreInstallCheck, QtUpdate::InProgress);
    notify();
    bool ok = false;
    if (prerequisites) {
        prerequisites->setAppState(m_appState);
        if (prerequisites->check() && !m_aborted) {
            setStageState(QtUpdate::InstallUpdates, QtUpdate::InProgress);
            notify();
            auto info = updateInfo();
            std::shared_ptr<ModuleUpdateDataInstaller> installer(
                m_customizer->installer(info.get(), workers().retriever.get()));
            {
                std::lock_guard lock(m_mutex);
                m_workers.installer = installer;
            }
            ok = installer && !m_aborted && installer->install();
        }
    }
    setStageState(stage(), ok ? QtUpdate::Finished : QtUpdate::Failed);
    notify();
    return ok;
}

// currentWorker() passes the stage number as the index, so this order has to match the stage
// numbering. Any other index gives null.
std::shared_ptr<BaseModuleUpdateWorker> ModuleUpdateManager::worker(int index) const
{
    std::lock_guard lock(m_mutex);
    switch (index) {
    case 0:
        return m_workers.checker;
    case 1:
        return m_workers.retriever;
    case 2:
        return m_workers.dataChecker;
    case 3:
        return m_workers.prerequisitesChecker;
    case 4:
        return m_workers.installer;
    default:
        return nullptr;
    }
}

std::shared_ptr<BaseModuleUpdateWorker> ModuleUpdateManager::currentWorker() const
{
    return worker(stage());
}

std::shared_ptr<OperationProgress> ModuleUpdateManager::currentProgress() const
{
    auto w = currentWorker();
    if (!w)
        return nullptr;
    auto progress = w->progress();
    if (!progress)
        return nullptr;
    // The progress may be part of the worker: the handle keeps both alive.
    auto holder = std::make_shared<std::pair<std::shared_ptr<BaseModuleUpdateWorker>, std::shared_ptr<OperationProgress>>>(
        w, progress);
    return std::shared_ptr<OperationProgress>(holder, progress.get());
}

// With no stage in progress there is nothing to stop, which counts as success. The flag is raised
// before the progress is read, so a download or install that has not stored its worker yet still
// sees the abort at its next test.
bool ModuleUpdateManager::abort()
{
    if (state() != QtUpdate::InProgress)
        return true;
    m_aborted = true;
    auto progress = currentProgress();
    return progress ? progress->abort() : true;
}

void ModuleUpdateManager::shutDown()
{
    m_shutDown = true;
    m_aborted = true;
    if (auto progress = currentProgress())
        progress->abort();
}

bool ModuleUpdateManager::restartRequired() const
{
    auto installer = workers().installer;
    return installer && installer->restartRequired();
}

bool ModuleUpdateManager::onAppStateChanged(int appState)
{
    m_appState = appState;
    if (!canInstallUpdates())
        return false;
    bool install = false;
    if (!updatesInstalled()) {
        std::lock_guard lock(m_mutex);
        if (m_autoInstall && appState == m_autoInstallAppState) {
            // Disarmed under the lock so that two threads reporting the same state start one
            // install. installUpdates() is called after the lock is released because it takes
            // m_mutex itself.
            m_autoInstall = false;
            install = true;
        }
    }
    return install ? installUpdates() : updatesInstalled();
}

int ModuleUpdateManager::installPrerequisitesResult() const
{
    auto prerequisites = workers().prerequisitesChecker;
    return prerequisites ? prerequisites->blockingReason() : 0;
}

bool ModuleUpdateManager::setStateChangedCallback(ModuleUpdateStateCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
    return true;
}

bool ModuleUpdateManager::isNotifyingStateChange() const
{
    return m_notifying;
}

// The caller must hold m_stageMutex. The old workers are swapped out and let go after m_mutex is
// released, so their destructors do not run under it.
bool ModuleUpdateManager::resetInStage()
{
    Workers old;
    {
        std::lock_guard lock(m_mutex);
        std::swap(old, m_workers);
    }
    setStageState(QtUpdate::CheckUpdates, QtUpdate::Ready);
    return true;
}

bool ModuleUpdateManager::reset()
{
    std::lock_guard stageLock(m_stageMutex);
    return resetInStage();
}

std::string ModuleUpdateManager::lastError() const
{
    auto w = currentWorker();
    return w ? w->errorText() : std::string();
}

void ModuleUpdateManager::setInitiator(update_initiator initiator, unsigned initiatorId)
{
    std::lock_guard lock(m_mutex);
    m_initiator = initiator;
    m_initiatorId = initiatorId;
}

std::pair<update_initiator, unsigned> ModuleUpdateManager::initiator() const
{
    std::lock_guard lock(m_mutex);
    return {m_initiator, m_initiatorId};
}

void ModuleUpdateManager::setAutoInstall(bool enable, int appState)
{
    std::lock_guard lock(m_mutex);
    m_autoInstall = enable;
    m_autoInstallAppState = appState;
}

// Saving takes a snapshot without the stage lock, so it may record a stage still in progress.
// Restoring takes the lock and resets first, so a failing serializer leaves no workers and the
// stage at CheckUpdates and Ready. Neither direction notifies.
bool ModuleUpdateManager::persistState(bool save)
{
    if (!m_serializer)
        return false;
    if (save) {
        ModuleUpdateManagerState record;
        const int packed = m_stageState.load();
        record.stage = packed >> kStateBits;
        record.state = packed & ((1 << kStateBits) - 1);
        std::tie(record.initiator, record.initiatorId) = initiator();
        auto w = workers();
        record.checker = w.checker;
        record.retriever = w.retriever;
        record.installer = w.installer;
        return m_serializer->serialize(true, this, record, m_customizer.get());
    }
    std::lock_guard stageLock(m_stageMutex);
    if (!resetInStage())
        return false;
    ModuleUpdateManagerState record;
    if (!m_serializer->serialize(false, this, record, m_customizer.get()))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_workers.checker = record.checker;
        m_workers.answered = record.checker;
        m_workers.retriever = record.retriever;
        m_workers.installer = record.installer;
        m_initiator = record.initiator;
        m_initiatorId = record.initiatorId;
    }
    // Stored last, so that a reader who sees the restored stage finds its workers in place.
    setStageState(record.stage, record.state);
    return true;
}
