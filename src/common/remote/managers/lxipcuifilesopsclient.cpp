/*
 * Passes file operation messages both ways and mirrors the manager's ready state.
 */
#include "lxipcuifilesopsclient.h"

#include "remotemanagerofpart.h"
#include "remoteuifilesops.h"

LxIpcUiFilesOpsClient::LxIpcUiFilesOpsClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiFilesOps>(uiThread))
{
    // Copies the present state, as the signal below reports only later changes.
    setReady(m_manager->isReady());
    connect(m_manager.data(), &RemoteUiFilesOps::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
    connect(m_manager.data(), &RemoteUiFilesOps::readyStateChanged, this, [this](bool ready) { setReady(ready); });
}

void LxIpcUiFilesOpsClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiFilesOpsClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Told after the base; a change of readiness this causes comes back through readyStateChanged.
    m_manager->onConnectChanged(connected);
}
