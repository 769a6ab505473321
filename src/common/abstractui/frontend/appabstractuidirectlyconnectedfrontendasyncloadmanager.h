/*
 * Answers the loading interface with constants, so a frontend written for a remote engine also
 * works with a local one. As no answer changes, there is nothing to announce through the base's
 * change signals.
 */
#pragma once

#include "frontend/appabstractuifrontendasyncloadmanager.h"

// The engine runs in the same process: there is nothing to load.
class AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager : public AppAbstractUiFrontendAsyncLoadManager
{
    Q_OBJECT

public:
    explicit AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager(QObject* parent = nullptr);
    ~AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager() override;

    bool ready() const override { return true; }
    bool loading() const override { return false; }
    QString status() const override { return QString(); }
    QString error() const override { return QString(); }
    bool canUserRetryLoad() const override { return false; }
    bool canUserCancelLoad() const override { return false; }
    QString remoteName() const override { return QString(); }

public slots:
    // Does nothing, in line with canUserRetryLoad() being false; cancelLoad() pairs with
    // canUserCancelLoad() in the same way.
    void retryLoad() override {}
    void cancelLoad() override {}
    void authorize(QString password, bool savePassword) override;
};
