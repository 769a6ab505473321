/*
 * Keeps state and refusal reason in atomics, so setAppState() and check() may run in different
 * threads.
 */
#pragma once

#include "update/qt/moduleupdateinstallprerequisiteschecker.h"

#include <atomic>

// Blocks an installation while the application runs, unless told not to look.
class BasicUpdateInstallPrerequisitesChecker : public ModuleUpdateInstallPrerequisitesChecker
{
public:
    BasicUpdateInstallPrerequisitesChecker(bool checkAppState, bool allowOnAppExit);

    bool check() override;
    // 0 until the first refusal; a nonzero value does not mean that the latest check() failed.
    int blockingReason() const override { return m_blockingReason; }
    void setAppState(int appState) override { m_appState = appState; }

private:
    const bool m_checkAppState;
    const bool m_allowOnAppExit;
    // Starting at 0 blocks until a state is reported.
    std::atomic<int> m_appState{0};
    std::atomic<int> m_blockingReason{0};
};
