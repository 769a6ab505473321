/*
 * Fills the keeper with schedule records from messages. A connect asks for all records, which
 * arrive in one message, replace the keeper's content and make the mirror ready. Later events each
 * concern a single record. After a disconnect the records stay, but the mirror is not ready until
 * the next full list.
 */
#include "lxipcdownloadsschedulerecordsclient.h"

#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "mirrorrecordsreader.h"

namespace {
constexpr const char* s_schedulesOwner = "LxIpcDownloadsScheduleRecordsClient";
}

LxIpcDownloadsScheduleRecordsClient::LxIpcDownloadsScheduleRecordsClient(
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
    setRequiringServer(true);
}

void LxIpcDownloadsScheduleRecordsClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{"name", name()}, {"reason", "allRecords"}});
    else
        setReady(false);
}

void LxIpcDownloadsScheduleRecordsClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    qint64 id = 0;
    // A new and a changed record are stored by the same call, so both reasons share a branch. An
    // event without a readable id is dropped.
    if (reason == QLatin1String("added") || reason == QLatin1String("changed")) {
        if (readEventId(hash, s_schedulesOwner, &id))
            m_keeper->setRecord(id, scheduleRecordFromVariantHash(hash.value(QStringLiteral("record")).toHash()));
    } else if (reason == QLatin1String("removed")) {
        if (readEventId(hash, s_schedulesOwner, &id))
            m_keeper->remove(id);
    } else if (reason == QLatin1String("allRecords") || reason == QLatin1String("reseted")) {
        AbstractDownloadsScheduleRecordsKeeper::Records records;
        for (const auto& [recordId, record] : readRecordsWithIds(hash.value(QStringLiteral("records")), s_schedulesOwner))
            records.insert(recordId, scheduleRecordFromVariantHash(record));
        // Replaces the whole content before the mirror is called ready.
        m_keeper->setRecords(records);
        setReady(true);
    }
}
