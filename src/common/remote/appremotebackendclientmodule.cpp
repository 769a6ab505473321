#include "appremotebackendclientmodule.h"

AppRemoteBackendClientModule::AppRemoteBackendClientModule(QObject* parent) : QtAbstractModule(parent)
{
}

void AppRemoteBackendClientModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    setInitializeRunning(false, init);
}

void AppRemoteBackendClientModule::shutdownServer(bool waitForServerShutdownOnDeinitialize)
{
    m_waitForServerShutdown = waitForServerShutdownOnDeinitialize;
}
