/*
 * Reads schedules from a shared records keeper and sends changes as requests. Neither setSchedule
 * nor removeSchedule touches the keeper, so the getters go on giving the old schedule until the
 * keeper itself is updated elsewhere.
 */
#include "remoteuidownloadsscheduler.h"

#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

RemoteUiDownloadsScheduler::RemoteUiDownloadsScheduler(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records,
                                                       QObject* parent)
    : AbstractUiDownloadsScheduler(parent), m_records(std::move(records))
{
}

bool RemoteUiDownloadsScheduler::isScheduled(qlonglong downloadId) const
{
    // Without a keeper no download counts as scheduled.
    return m_records && m_records->contains(downloadId);
}

int RemoteUiDownloadsScheduler::days(qlonglong downloadId) const
{
    // Zero stands in for a missing keeper, so a caller has to ask isScheduled to tell that from a
    // real value.
    return m_records ? m_records->record(downloadId).days : 0;
}

int RemoteUiDownloadsScheduler::fromTime(qlonglong downloadId) const
{
    return m_records ? m_records->record(downloadId).fromTime : 0;
}

int RemoteUiDownloadsScheduler::toTime(qlonglong downloadId) const
{
    return m_records ? m_records->record(downloadId).toTime : 0;
}

void RemoteUiDownloadsScheduler::setSchedule(qlonglong downloadId, int days, int fromTime, int toTime)
{
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("setSchedule")},
                      {QStringLiteral("downloadId"), downloadId},
                      {QStringLiteral("days"), days},
                      {QStringLiteral("fromTime"), fromTime},
                      {QStringLiteral("toTime"), toTime}});
}

void RemoteUiDownloadsScheduler::removeSchedule(qlonglong downloadId)
{
    // Only the id goes out; the download still counts as scheduled here until its record leaves
    // the keeper.
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("removeSchedule")},
                      {QStringLiteral("downloadId"), downloadId}});
}
