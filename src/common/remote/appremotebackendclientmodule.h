#pragma once

#include "app/qt/qtabstractmodule.h"

// The user interface's connection to an engine that runs in another process.
// For now only what the full shutdown asks of it: the connection itself comes
// with the engine servers.
class AppRemoteBackendClientModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppRemoteBackendClientModule(QObject* parent = nullptr);

    void initialize(bool init) override;

    // Asks the connected engine process to shut down; with true this module
    // waits for that when it is stopped.
    virtual void shutdownServer(bool waitForServerShutdownOnDeinitialize);

    bool waitsForServerShutdown() const { return m_waitForServerShutdown; }

private:
    bool m_waitForServerShutdown = false;
};
