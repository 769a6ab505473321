#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include "applaunchmode.h"

class AppRemoteBackendClientModule;
class QtAppDelayedShutdownManager;

// Shuts the application down once, and with it the engine process that this
// user interface is connected to.
class AppFullShutDownManager : public QObject
{
    Q_OBJECT
public:
    AppFullShutDownManager(const AppLaunchMode& launchMode,
                           QSharedPointer<QtAppDelayedShutdownManager> delayedShutdownManager,
                           QWeakPointer<AppRemoteBackendClientModule> backendClient, QObject* parent = nullptr);
    ~AppFullShutDownManager() override;

    bool isShutdownStarted() const { return m_shutdownStarted; }

public slots:
    void shutdown(QString reason);

private:
    AppLaunchMode m_launchMode;
    QSharedPointer<QtAppDelayedShutdownManager> m_delayedShutdownManager;
    QWeakPointer<AppRemoteBackendClientModule> m_backendClient;
    bool m_shutdownStarted = false;
};
