/*
 * Abstract factory for the workers of the update stages, plus the policy on automatic checks. The
 * manager takes ownership of what a factory returns, while the info and retriever pointers passed
 * in are only borrowed.
 */
#pragma once

#include "update/qt/basemoduleupdatechecker.h"
#include "update/qt/moduleupdatedatachecker.h"
#include "update/qt/moduleupdatedatainstaller.h"
#include "update/qt/moduleupdatedataretriever.h"
#include "update/qt/moduleupdateinstallprerequisiteschecker.h"
#include "update/qt/updateinitiator.h"

#include <memory>

// The policy of one module's updates: every worker comes from here. A factory
// may give none; the stage then fails.
class ModuleUpdateManagerCustomizer
{
public:
    virtual ~ModuleUpdateManagerCustomizer() = default;
    virtual bool isAutoCheckAllowed() = 0;
    // None here makes checkForUpdates() return false before it changes the stage or notifies.
    virtual std::unique_ptr<BaseModuleUpdateChecker> updateChecker(update_initiator initiator, unsigned initiatorId) = 0;
    virtual std::unique_ptr<ModuleUpdateDataRetriever> dataRetriever(const ModuleUpdateInfo* info) = 0;
    // Either pointer may be null, as recheckDownloadedData() passes on what it has without a test.
    virtual std::unique_ptr<ModuleUpdateDataChecker> dataChecker(const ModuleUpdateInfo* info,
                                                                 ModuleUpdateDataRetriever* retriever) = 0;
    virtual std::unique_ptr<ModuleUpdateInstallPrerequisitesChecker> installPrerequisitesChecker() = 0;
    virtual std::unique_ptr<ModuleUpdateDataInstaller> installer(const ModuleUpdateInfo* info,
                                                                 ModuleUpdateDataRetriever* retriever) = 0;
};
