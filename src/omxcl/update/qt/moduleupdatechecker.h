/*
 * Declares an update checker that receives its working parts at construction: the module manager
 * is shared, while the info, the stream source, the callback and the error text arrive in one
 * Internals bundle that the checker keeps.
 */
#pragma once

#include "update/qt/basemoduleupdatechecker.h"
#include "update/qt/datastreamprovider.h"
#include "update/qt/modulemanager.h"

#include <functional>
#include <istream>
#include <memory>
#include <mutex>

// Asks the update service through a stream provider and reads its answer.
class ModuleUpdateChecker : public BaseModuleUpdateChecker
{
public:
    struct Internals
    {
        std::unique_ptr<ModuleUpdateInfo> updateInfo;
        std::unique_ptr<DataStreamProvider<std::istream>> dataProvider;
        std::function<void(bool)> finished;
        std::string errorText;
    };

    ModuleUpdateChecker(std::shared_ptr<ModuleManager> versionSource, Internals internals);

    // Valid while the checker lives; the manager's handle keeps it alive.
    std::shared_ptr<OperationProgress> progress() const override;
    std::string errorText() const override;
    bool checkForUpdates() override;
    bool updatesAvailable() const override;
    ModuleUpdateInfo* updateInfo() const override { return m_internals.updateInfo.get(); }
    // The previous info is destroyed here, so a raw pointer taken earlier from updateInfo() must
    // not be used after this call.
    void setUpdateInfo(std::unique_ptr<ModuleUpdateInfo> info) override { m_internals.updateInfo = std::move(info); }
    bool isSameUpdate(const ModuleUpdateInfo* a, const ModuleUpdateInfo* b) const override;

private:
    void finish(bool ok);

    std::shared_ptr<ModuleManager> m_versionSource;
    Internals m_internals;
    // Mutable so that const readers such as errorText() can lock it.
    mutable std::mutex m_errorMutex;
};
