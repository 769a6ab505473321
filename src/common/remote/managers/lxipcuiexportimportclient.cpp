/*
 * Passes export and import requests to the connection and each incoming message, unfiltered, to
 * the manager, which sorts them by itself.
 */
#include "lxipcuiexportimportclient.h"

#include "remoteuiexportimport.h"
#include "remotemanagerofpart.h"

LxIpcUiExportImportClient::LxIpcUiExportImportClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiExportImport>(uiThread))
{
    connect(m_manager.data(), &RemoteUiExportImport::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiExportImportClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}
