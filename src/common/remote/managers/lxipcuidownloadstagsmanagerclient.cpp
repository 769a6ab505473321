/*
 * Passes tag messages both ways and derives the part's readiness from them: an answer goes to the
 * manager, whose wasReset signal makes the part ready.
 */
#include "lxipcuidownloadstagsmanagerclient.h"

#include "remotemanagerofpart.h"
#include "remoteuidownloadstagsmanager.h"

LxIpcUiDownloadsTagsManagerClient::LxIpcUiDownloadsTagsManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiDownloadsTagsManager>(uiThread))
{
    connect(m_manager.data(), &RemoteUiDownloadsTagsManager::sendRequestToServer, this, &QtAbstractLxIpcPart::sendLx);
    connect(m_manager.data(), &AbstractUiDownloadsTagsManager::wasReset, this,
            &LxIpcUiDownloadsTagsManagerClient::onUiWasReset);
    // Stays so until the first wasReset.
    setReady(false);
    setRequiringServer(true);
}

void LxIpcUiDownloadsTagsManagerClient::processLx(QVariantHash hash)
{
    m_manager->processServerResponse(hash);
}

void LxIpcUiDownloadsTagsManagerClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Tags from the lost connection no longer count as current; only another wasReset makes the
    // part ready again.
    if (!connected)
        setReady(false);
}

void LxIpcUiDownloadsTagsManagerClient::onUiWasReset()
{
    setReady(true);
}
