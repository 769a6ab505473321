/*
 * Turns a peer's "setSchedule" and "removeSchedule" messages into calls on the scheduler and sends
 * no answer itself.
 */
#include "lxipcuidownloadsschedulerserver.h"

#include "files/abstractuidownloadsscheduler.h"

LxIpcUiDownloadsSchedulerServer::LxIpcUiDownloadsSchedulerServer(
    QSharedPointer<AbstractUiDownloadsScheduler> scheduler, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_scheduler(std::move(scheduler))
{
}

void LxIpcUiDownloadsSchedulerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // As with the numbers below, a missing id reads as 0.
    const qlonglong id = hash.value(QStringLiteral("downloadId")).toLongLong();
    if (reason == QLatin1String("setSchedule")) {
        // The days and both times are handed over as they came; their meaning is left to the
        // scheduler.
        m_scheduler->setSchedule(id, hash.value(QStringLiteral("days")).toInt(),
                                 hash.value(QStringLiteral("fromTime")).toInt(),
                                 hash.value(QStringLiteral("toTime")).toInt());
    } else if (reason == QLatin1String("removeSchedule")) {
        m_scheduler->removeSchedule(id);
    }
}
