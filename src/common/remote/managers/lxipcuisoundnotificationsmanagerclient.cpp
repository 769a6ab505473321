/*
 * Passes sound notification messages both ways and takes its readiness from the manager's ready
 * signal.
 */
#include "lxipcuisoundnotificationsmanagerclient.h"

#include "remotemanagerofpart.h"
#include "remoteuisoundnotificationsmanager.h"

LxIpcUiSoundNotificationsManagerClient::LxIpcUiSoundNotificationsManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent)
{
    // Set before the manager exists, so that it cannot overwrite a state the manager reports
    // later.
    setReady(false);
    m_manager = makeRemoteManager<RemoteUiSoundNotificationsManager>(uiThread);
    connect(m_manager.data(), &RemoteUiSoundNotificationsManager::ready, this, [this](bool ready) { setReady(ready); });
    connect(m_manager.data(), &RemoteUiSoundNotificationsManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiSoundNotificationsManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}
