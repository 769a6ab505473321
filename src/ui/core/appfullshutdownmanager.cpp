/*
 * Ends the whole program, including an engine that runs in another process. If this process does
 * not run the backend, the client module is first told to shut the server down; then the delayed
 * shutdown manager receives the request for this process.
 */
#include "appfullshutdownmanager.h"

#include "applaunchmode.h"
#include "appremotebackendclientmodule.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"
#include "qtapplogstream.h"

AppFullShutDownManager::AppFullShutDownManager(const AppLaunchMode& launchMode,
                                               QSharedPointer<QtAppDelayedShutdownManager> delayedShutdownManager,
                                               QWeakPointer<AppRemoteBackendClientModule> backendClient,
                                               QObject* parent)
    : QObject(parent),
      m_launchMode(launchMode),
      m_delayedShutdownManager(std::move(delayedShutdownManager)),
      m_backendClient(std::move(backendClient))
{
}

AppFullShutDownManager::~AppFullShutDownManager() = default;

void AppFullShutDownManager::shutdown(QString reason)
{
    if (m_shutdownStarted)
        return;
    // Set before any other step, so a call made while the shutdown is under way returns at once
    // and the first reason stands.
    m_shutdownStarted = true;
    OMX_LOG_DEFAULT << "[AppFullShutDownManager]: shutdown: " << reason;
    if (!m_launchMode.runsBackend) {
        // An engine process that is already gone is skipped.
        if (const auto client = m_backendClient.lock())
            client->shutdownServer(true);
    }
    if (m_delayedShutdownManager)
        QtAppDelayedShutdownManager::shutdownAppQueued(m_delayedShutdownManager.data(), reason);
}
