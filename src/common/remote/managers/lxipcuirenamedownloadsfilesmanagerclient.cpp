/*
 * Passes requests to rename files from the manager to the connection, and each incoming message
 * back to the manager unfiltered.
 */
#include "lxipcuirenamedownloadsfilesmanagerclient.h"

#include "remoteuirenamedownloadsfilesmanager.h"
#include "remotemanagerofpart.h"

LxIpcUiRenameDownloadsFilesManagerClient::LxIpcUiRenameDownloadsFilesManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiRenameDownloadsFilesManager>(uiThread))
{
    // A request emitted in another thread is queued to this part's thread.
    connect(m_manager.data(), &RemoteUiRenameDownloadsFilesManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiRenameDownloadsFilesManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}
