/*
 * Passes file hash requests from the manager to the connection and the answers back to it.
 */
#include "lxipcuidownloadfilecryptographichashclient.h"

#include "remoteuidownloadfilecryptographichash.h"
#include "remotemanagerofpart.h"

LxIpcUiDownloadFileCryptographicHashClient::LxIpcUiDownloadFileCryptographicHashClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiDownloadFileCryptographicHash>(uiThread))
{
    // The manager may live in another thread; a request emitted there is then queued to this
    // part's thread.
    connect(m_manager.data(), &RemoteUiDownloadFileCryptographicHash::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiDownloadFileCryptographicHashClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiDownloadFileCryptographicHashClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // The manager's handler is empty, so this changes nothing there.
    m_manager->onConnectChanged(connected);
}
