/*
 * Links the error reports manager to the engine connection: its requests leave through sendLx, and
 * incoming messages go to it, except "isSupported", which ends here.
 */
#include "lxipcdownloadserrorsreportsmanagerclient.h"

#include "remotedownloadserrorsreportsmanager.h"
#include "remotemanagerofpart.h"

LxIpcDownloadsErrorsReportsManagerClient::LxIpcDownloadsErrorsReportsManagerClient(QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteDownloadsErrorsReportsManager>(uiThread))
{
    connect(m_manager.data(), &RemoteDownloadsErrorsReportsManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
    setReady(false);
}

void LxIpcDownloadsErrorsReportsManagerClient::processLx(QVariantHash hash)
{
    // The arrival of this message alone makes the part ready; no other value in it is read.
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("isSupported")) {
        setReady(true);
        return;
    }
    m_manager->processResponse(hash);
}
