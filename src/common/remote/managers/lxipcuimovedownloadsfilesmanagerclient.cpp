/*
 * Passes requests to move files from the manager to the connection, and each incoming message back
 * to the manager unfiltered.
 */
#include "lxipcuimovedownloadsfilesmanagerclient.h"

#include "remoteuimovedownloadsfilesmanager.h"
#include "remotemanagerofpart.h"

LxIpcUiMoveDownloadsFilesManagerClient::LxIpcUiMoveDownloadsFilesManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiMoveDownloadsFilesManager>(uiThread))
{
    // A request emitted in another thread is queued to this part's thread.
    connect(m_manager.data(), &RemoteUiMoveDownloadsFilesManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiMoveDownloadsFilesManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}
