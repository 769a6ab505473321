/*
 * Passes messages between the modules object and the connection, and can follow that object's
 * ready state.
 */
#include "lxipcuidownloadsmodulesclient.h"

#include "remotemanagerofpart.h"
#include "remoteuidownloadsmodules.h"

LxIpcUiDownloadsModulesClient::LxIpcUiDownloadsModulesClient(QThread* uiThread, bool alwaysReady, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiDownloadsModules>(uiThread))
{
    connect(m_manager.data(), &RemoteUiDownloadsModules::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
    // With alwaysReady set, the manager's state is never looked at and the part keeps the state
    // the base gave it.
    if (!alwaysReady) {
        connect(m_manager.data(), &RemoteUiDownloadsModules::readyStateChanged, this,
                [this](bool ready) { setReady(ready); });
        // The signal tells only later changes, so the present state is copied once.
        setReady(m_manager->isReady());
    }
}

void LxIpcUiDownloadsModulesClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiDownloadsModulesClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    m_manager->onConnectChanged(connected);
}
