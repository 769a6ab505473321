/*
 * Ties a remote changer to the connection: its sendRequest signal goes out as sendLx, and each
 * incoming message goes to its processResponse.
 */
#include "lxipcdownloadsinfoschangerclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "remotedownloadsinfoschanger.h"

// The changer gets no QObject parent, because changer() shares its ownership with others.
LxIpcDownloadsInfosChangerClient::LxIpcDownloadsInfosChangerClient(QObject* parent)
    : QtAbstractLxIpcPart(parent), m_changer(QtThreadAwareDeleter::share(trackQObject(new RemoteDownloadsInfosChanger)))
{
    connect(m_changer.data(), &RemoteDownloadsInfosChanger::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcDownloadsInfosChangerClient::processLx(QVariantHash hash)
{
    m_changer->processResponse(hash);
}
