/*
 * Sends the scheduler's requests to the engine and drops whatever comes in. The manager gets the
 * records keeper at construction, since no schedule reaches it through processLx.
 */
#include "lxipcuidownloadsschedulerclient.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "remotemanagerofpart.h"
#include "remoteuidownloadsscheduler.h"

LxIpcUiDownloadsSchedulerClient::LxIpcUiDownloadsSchedulerClient(
    QThread* uiThread, QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeRemoteManager<RemoteUiDownloadsScheduler>(uiThread, std::move(records)))
{
    connect(m_manager.data(), &RemoteUiDownloadsScheduler::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcUiDownloadsSchedulerClient::processLx(QVariantHash)
{
}
