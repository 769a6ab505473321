/*
 * Holds one flag that a test sets: loading is the opposite of ready, and retry, cancel and
 * authorize do nothing, so only setReady changes the state.
 */
#pragma once

#include "frontend/appabstractuifrontendasyncloadmanager.h"

// A frontend whose readiness the test switches.
class SwitchedFrontendLoadManager : public AppAbstractUiFrontendAsyncLoadManager
{
public:
    bool ready() const override { return m_ready; }
    bool loading() const override { return !m_ready; }
    QString status() const override { return {}; }
    QString error() const override { return {}; }
    bool canUserRetryLoad() const override { return false; }
    bool canUserCancelLoad() const override { return false; }
    QString remoteName() const override { return {}; }
    // Emits even when the value stays the same, so a test can repeat the signal.
    void setReady(bool ready)
    {
        m_ready = ready;
        emit readyChanged();
    }

    void retryLoad() override {}
    void cancelLoad() override {}
    void authorize(QString, bool) override {}

private:
    bool m_ready = false;
};
