/*
 * Passes auto retry requests and answers between the manager and the connection, and has the
 * manager start over on each connect.
 */
#include "lxipcuidownloadsautoretrymanagerclient.h"

#include "remotemanagerofpart.h"
#include "remoteuidownloadsautoretrymanager.h"

LxIpcUiDownloadsAutoRetryManagerClient::LxIpcUiDownloadsAutoRetryManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiDownloadsAutoRetryManager>(uiThread))
{
    connect(m_manager.data(), &RemoteUiDownloadsAutoRetryManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiDownloadsAutoRetryManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiDownloadsAutoRetryManagerClient::onConnectChanged(bool connected)
{
    // The base handles the change first, then the manager may send. A disconnect is not passed on
    // to the manager here.
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Straight from this thread: the request must leave while the gates are open.
    if (connected)
        m_manager->onConnected();
}
