#pragma once

#include <QSharedPointer>

#include "frontend/appabstractuifrontendasyncloadmanager.h"

class AppRemoteBackendClientModule;

// The loading state a user interface shows while its engine connection is not
// ready: nothing to retry, cancel or authorize here. Once the engine was
// reached, a lost connection says so in the status: the window must not pass
// off its last list as live.
class AppRemoteUiFrontendSimpleAsyncLoadManager : public AppAbstractUiFrontendAsyncLoadManager
{
    Q_OBJECT
public:
    explicit AppRemoteUiFrontendSimpleAsyncLoadManager(QSharedPointer<AppRemoteBackendClientModule> module,
                                                       QObject* parent = nullptr);

    bool ready() const override;
    bool loading() const override { return !ready(); }
    QString status() const override;
    QString error() const override { return {}; }
    bool canUserRetryLoad() const override { return false; }
    bool canUserCancelLoad() const override { return false; }
    QString remoteName() const override { return {}; }

public slots:
    void retryLoad() override {}
    void cancelLoad() override {}
    void authorize(QString, bool) override {}

private:
    void onReadyChanged();

    QSharedPointer<AppRemoteBackendClientModule> m_module;
    bool m_lastReady = false;
    bool m_wasReady = false;
};
