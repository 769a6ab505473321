/*
 * Links the message channel to a build-and-add object that may live in another thread: its
 * sendRequest leaves as the part's sendLx, and incoming messages and connection changes are passed
 * on to it.
 */
#include "lxipcuidownloadbuildandaddclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtthreadawaredeleter.h"
#include "remoteuidownloadbuildandadd.h"
#include "remoteuinewdownloadsrequestspreprocessor.h"

LxIpcUiDownloadBuildAndAddClient::LxIpcUiDownloadBuildAndAddClient(
    QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> preprocessor, QThread* uiThread, QObject* parent)
    : QtAbstractLxIpcPart(parent)
{
    auto* remote = trackQObject(new RemoteUiDownloadBuildAndAdd(std::move(preprocessor)));
    m_remote = QtThreadAwareDeleter::share(remote);
    // An object can only be pushed to another thread from its current one, so this happens here,
    // where it was created. With a null uiThread it stays in this thread.
    if (uiThread)
        remote->moveToThread(uiThread);
    // The default connection type is settled at each emit: a request emitted in uiThread is queued
    // to this part's thread.
    connect(remote, &RemoteUiDownloadBuildAndAdd::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiDownloadBuildAndAddClient::processLx(QVariantHash hash)
{
    m_remote->processResponse(hash);
}

void LxIpcUiDownloadBuildAndAddClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    m_remote->onConnectChanged(connected);
}
