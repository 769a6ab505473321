/*
 * Passes storage messages both ways; an answer reaches the manager, whose storagesChanged signal
 * then makes the part ready.
 */
#include "lxipcuistoragesmanagerclient.h"

#include "remotemanagerofpart.h"
#include "remoteuistoragesmanager.h"

LxIpcUiStoragesManagerClient::LxIpcUiStoragesManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiStoragesManager>(uiThread))
{
    connect(m_manager.data(), &RemoteUiStoragesManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
    connect(m_manager.data(), &AbstractUiStoragesManager::storagesChanged, this,
            &LxIpcUiStoragesManagerClient::onStoragesChanged);
    // Holds until the first storagesChanged.
    setReady(false);
    setRequiringServer(true);
}

void LxIpcUiStoragesManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiStoragesManagerClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // A list from the lost connection may be out of date, so the part waits for another
    // storagesChanged.
    if (!connected)
        setReady(false);
}

void LxIpcUiStoragesManagerClient::onStoragesChanged()
{
    // Later changes of the list land here too and leave the part ready.
    setReady(true);
}
