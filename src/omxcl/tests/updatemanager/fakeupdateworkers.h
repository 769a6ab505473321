/*
 * Plays every stage of an update from one shared script: the customizer makes the workers, and
 * each worker notes its stage in the script's log and answers as the script's flags say. Progress
 * objects and error texts sit in a common base behind a lock, because a test or the manager may
 * read them while a stage runs in another thread. Blocking stages wait for an abort of their
 * current progress, with a time limit. Workers and customizer hold the script by reference, so it
 * has to outlive them all.
 */
#pragma once

// Workers and a customizer whose answers a test sets; every worker logs what
// it did so a test can see the order of the stages.
#include "update/qt/appversion.h"
#include "update/qt/moduleupdatemanagercustomizer.h"
#include "update/qt/operationprogressimpl.h"
#include "update/qt/qtmoduleupdateinfo.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The mutex guards just the log. The plain flags and strings are read without a lock, so set them
// before the stages that use them run; the counters are atomic and can be read at any time.
struct FakeUpdateScript
{
    std::mutex mutex;
    std::vector<std::string> log;
    bool giveChecker = true;
    bool checkOk = true;
    std::string offeredVersion = "2.0";
    std::string runningVersion = "1.0";
    std::string offeredParcel;
    bool retrieveOk = true;
    bool dataCheckOk = true;
    // Refuses from this call of a data checker on (counted over all of them).
    int dataCheckRefusesFrom = 1 << 30;
    bool installOk = true;
    bool restartRequired = false;
    bool prerequisitesOk = true;
    // Stages that block until their progress is aborted.
    bool blockCheck = false;
    bool blockDownload = false;
    bool blockInstall = false;
    // The retriever replaces its progress object this many times per run.
    int progressSwaps = 0;
    // Blocking stages now waiting on the progress they made: an abort is
    // reached only through that one, not the one it replaced.
    std::atomic<int> waitingForAbort{0};
    // Checkers, retrievers and installers count objects made by the customizer, while dataChecks
    // counts calls of check().
    std::atomic<int> checkers{0}, retrievers{0}, dataChecks{0}, installers{0};
    // Called as the customizer makes a retriever or an installer, before the
    // manager holds it: where a user's abort reaches no stage's progress yet.
    std::function<void()> onStageWorkerMade;
    // Likewise as it makes a checker: a check says it runs only after that.
    std::function<void()> onCheckerMade;

    void note(const std::string& what)
    {
        std::lock_guard lock(mutex);
        log.push_back(what);
    }
    // Joins the entries with single spaces, for example "check download datacheck", so a test can
    // compare the whole order of stages with one string.
    std::string joinedLog()
    {
        std::lock_guard lock(mutex);
        std::string out;
        for (const auto& l : log)
            out += (out.empty() ? "" : " ") + l;
        return out;
    }
};

// A progress handed out by shared pointer that a stage can wait on.
class FakeProgress : public OperationProgressImpl
{
public:
    bool waitForAbort()
    {
        // The limit turns a lost abort into a "-timeout" log entry instead of a test that hangs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!isAborted() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return isAborted();
    }
};

class FakeWorkerBase
{
public:
    // Returns a shared pointer copied under the lock, so a caller's progress stays alive even if
    // the worker swaps in a new one meanwhile. The caller then holds the old object, and an abort
    // on it no longer reaches the stage.
    std::shared_ptr<OperationProgress> currentProgress() const
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    std::shared_ptr<FakeProgress> swapProgress()
    {
        auto p = std::make_shared<FakeProgress>();
        // The maximum is set before the object is published, so no reader sees it half prepared.
        p->m_maximum = 100;
        std::lock_guard lock(m_mutex);
        m_progress = p;
        return p;
    }
    // Counted in `waiting` while it waits on the progress it made.
    bool swapProgressAndWaitForAbort(std::atomic<int>& waiting)
    {
        const auto progress = swapProgress();
        // Counted after the swap: once a test sees a non-zero count, progress() already returns
        // the object being waited on, and an abort through it gets there.
        ++waiting;
        const bool aborted = progress->waitForAbort();
        --waiting;
        return aborted;
    }
    std::string error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    void setError(std::string e)
    {
        std::lock_guard lock(m_mutex);
        m_error = std::move(e);
    }

private:
    mutable std::mutex m_mutex;
    // Starts with a real object, so progress() is not null even before the stage has run.
    std::shared_ptr<OperationProgress> m_progress = std::make_shared<FakeProgress>();
    std::string m_error;
};

class FakeChecker : public BaseModuleUpdateChecker, public FakeWorkerBase
{
public:
    explicit FakeChecker(FakeUpdateScript& s) : m_script(s) { m_info = std::make_unique<QtModuleUpdateInfo>(); }
    bool checkForUpdates() override
    {
        m_script.note("check");
        // Blocking is looked at before checkOk and ends in false either way, without an error
        // text. The log tells an abort from a timeout.
        if (m_script.blockCheck) {
            const bool aborted = swapProgressAndWaitForAbort(m_script.waitingForAbort);
            m_script.note(aborted ? "check-aborted" : "check-timeout");
            return false;
        }
        if (!m_script.checkOk) {
            setError("unreachable");
            return false;
        }
        // Fills in the current info object, which therefore must not have been replaced by null
        // through setUpdateInfo().
        m_info->version = m_script.offeredVersion;
        m_info->parcel = m_script.offeredParcel;
        // setUpdateInfo() can put another type here, in which case just the version and the parcel
        // are filled in.
        if (auto* qt = dynamic_cast<QtModuleUpdateInfo*>(m_info.get())) {
            qt->downloadURL = "https://h/a.exe";
            qt->installParameters = "/S";
        }
        return true;
    }
    // Compares parsed versions, and an equal one is no update: offered "2.0" against running "1.0"
    // gives true, "1.0" against "1.0" gives false.
    bool updatesAvailable() const override
    {
        AppVersion offered, running;
        offered.fromString(m_info->version);
        running.fromString(m_script.runningVersion);
        return AppVersion::compare(offered, running) > 0;
    }
    // The checker keeps ownership; the pointer is valid until setUpdateInfo() replaces the object
    // or the checker is destroyed.
    ModuleUpdateInfo* updateInfo() const override { return m_info.get(); }
    void setUpdateInfo(std::unique_ptr<ModuleUpdateInfo> info) override { m_info = std::move(info); }
    bool isSameUpdate(const ModuleUpdateInfo* a, const ModuleUpdateInfo* b) const override
    {
        // Versions are compared as text here, not parsed, and a null on either side counts as
        // different.
        return a && b && a->version == b->version;
    }
    std::shared_ptr<OperationProgress> progress() const override { return currentProgress(); }
    std::string errorText() const override { return error(); }

private:
    FakeUpdateScript& m_script;
    std::unique_ptr<ModuleUpdateInfo> m_info;
};

class FakeRetriever : public ModuleUpdateDataRetriever, public FakeWorkerBase
{
public:
    FakeRetriever(FakeUpdateScript& s, int id) : m_script(s), id(id) {}
    bool retrieve() override
    {
        m_script.note("download");
        // Each pass publishes a new object: with progressSwaps at 3 the values are 0, 1 and 2,
        // each out of 100. A watcher that keeps the first object misses the later ones.
        for (int i = 0; i < m_script.progressSwaps; ++i)
            swapProgress()->m_value = i;
        if (m_script.blockDownload) {
            const bool aborted = swapProgressAndWaitForAbort(m_script.waitingForAbort);
            m_script.note(aborted ? "download-aborted" : "download-timeout");
            return false;
        }
        if (!m_script.retrieveOk)
            setError("download failed");
        return m_script.retrieveOk;
    }
    std::shared_ptr<OperationProgress> progress() const override { return currentProgress(); }
    std::string errorText() const override { return error(); }

private:
    FakeUpdateScript& m_script;

public:
    // Numbered from 1 in the order the customizer makes them, so a test can tell whether the
    // manager kept a retriever or asked for a new one.
    const int id;
};

class FakeDataChecker : public ModuleUpdateDataChecker, public FakeWorkerBase
{
public:
    explicit FakeDataChecker(FakeUpdateScript& s) : m_script(s) {}
    bool check() override
    {
        m_script.note("datacheck");
        // The count lives in the script, so it goes on across checker objects. With
        // dataCheckRefusesFrom at 2 the first call passes, and the second and all later ones fail,
        // which lets data pass once and be refused afterwards.
        const int call = ++m_script.dataChecks;
        const bool ok = m_script.dataCheckOk && call < m_script.dataCheckRefusesFrom;
        if (!ok)
            setError("bad signature");
        return ok;
    }
    std::shared_ptr<OperationProgress> progress() const override { return currentProgress(); }
    std::string errorText() const override { return error(); }

private:
    FakeUpdateScript& m_script;
};

class FakePrerequisites : public ModuleUpdateInstallPrerequisitesChecker
{
public:
    explicit FakePrerequisites(FakeUpdateScript& s) : m_script(s) {}
    bool check() override
    {
        m_script.note("prerequisites");
        // The reason stays 0 until a check refuses.
        if (!m_script.prerequisitesOk)
            m_reason = 1;
        return m_script.prerequisitesOk;
    }
    int blockingReason() const override { return m_reason; }
    void setAppState(int) override {}

private:
    FakeUpdateScript& m_script;
    std::atomic<int> m_reason{0};
};

class FakeInstaller : public ModuleUpdateDataInstaller, public FakeWorkerBase
{
public:
    explicit FakeInstaller(FakeUpdateScript& s) : m_script(s) {}
    bool install() override
    {
        m_script.note("install");
        // As in the other blocking stages, an aborted install returns false with no error text,
        // while a refused one sets "installer failed".
        if (m_script.blockInstall) {
            const bool aborted = swapProgressAndWaitForAbort(m_script.waitingForAbort);
            m_script.note(aborted ? "install-aborted" : "install-timeout");
            return false;
        }
        if (!m_script.installOk)
            setError("installer failed");
        return m_script.installOk;
    }
    // Read from the script on each call, whether or not install() has run or succeeded.
    bool restartRequired() const override { return m_script.restartRequired; }
    std::shared_ptr<OperationProgress> progress() const override { return currentProgress(); }
    std::string errorText() const override { return error(); }

private:
    FakeUpdateScript& m_script;
};

class FakeCustomizer : public ModuleUpdateManagerCustomizer
{
public:
    explicit FakeCustomizer(FakeUpdateScript& s) : m_script(s) {}
    bool isAutoCheckAllowed() override { return true; }
    std::unique_ptr<BaseModuleUpdateChecker> updateChecker(update_initiator, unsigned) override
    {
        // Leaves before the counter and the hook, so a refused checker is neither counted nor
        // announced.
        if (!m_script.giveChecker)
            return nullptr;
        ++m_script.checkers;
        if (m_script.onCheckerMade)
            m_script.onCheckerMade();
        return std::make_unique<FakeChecker>(m_script);
    }
    std::unique_ptr<ModuleUpdateDataRetriever> dataRetriever(const ModuleUpdateInfo*) override
    {
        // The hook runs before the retriever is counted, so inside it retrievers still has the old
        // value.
        if (m_script.onStageWorkerMade)
            m_script.onStageWorkerMade();
        return std::make_unique<FakeRetriever>(m_script, ++m_script.retrievers);
    }
    std::unique_ptr<ModuleUpdateDataChecker> dataChecker(const ModuleUpdateInfo*, ModuleUpdateDataRetriever*) override
    {
        return std::make_unique<FakeDataChecker>(m_script);
    }
    std::unique_ptr<ModuleUpdateInstallPrerequisitesChecker> installPrerequisitesChecker() override
    {
        return std::make_unique<FakePrerequisites>(m_script);
    }
    std::unique_ptr<ModuleUpdateDataInstaller> installer(const ModuleUpdateInfo*, ModuleUpdateDataRetriever*) override
    {
        // Counted before the hook, unlike the retriever: a hook that has to act just for the
        // installer can test for installers being non-zero.
        ++m_script.installers;
        if (m_script.onStageWorkerMade)
            m_script.onStageWorkerMade();
        return std::make_unique<FakeInstaller>(m_script);
    }

private:
    FakeUpdateScript& m_script;
};
