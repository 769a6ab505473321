/*
 * Passes messages between one connection and the remote downloads manager: incoming hashes go to
 * processResponse, and what the manager emits as sendRequest leaves as sendLx.
 */
#include "lxipcuidownloadsmanagerclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtthreadawaredeleter.h"
#include "remoteuidownloadsmanager.h"

LxIpcUiDownloadsManagerClient::LxIpcUiDownloadsManagerClient(QThread* uiThread, bool localBackend,
                                                             QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                             QObject* parent)
    : QtAbstractLxIpcPart(parent)
{
    auto* manager = trackQObject(new RemoteUiDownloadsManager(localBackend, std::move(infosKeeper)));
    m_manager = QSharedPointer<RemoteUiDownloadsManager>(manager, QtThreadAwareDeleter());
    // Without a uiThread the manager stays in the constructing thread.
    if (uiThread)
        manager->moveToThread(uiThread);
    connect(manager, &RemoteUiDownloadsManager::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiDownloadsManagerClient::processLx(QVariantHash hash)
{
    m_manager->processResponse(hash);
}

void LxIpcUiDownloadsManagerClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Only a new connection is passed on; the manager is told nothing here when one is lost.
    if (connected)
        m_manager->onConnected();
}
