/*
 * Turns the two JSON texts of each schedule row into times and a day mask, keyed by download id.
 * schedules() takes its rows from selectAll() and decodes both texts through the same helper.
 */
#include "downloadsscheduleprovider.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Text that does not parse to a JSON object gives an empty object, so later lookups read as 0,
// false or empty text.
QJsonObject scheduleJsonObject(const QVariant& value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

} // namespace

QList<AppDbProviderColumn> DownloadsScheduleProvider::columns()
{
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("task"), QStringLiteral("TEXT"), false},
            {QStringLiteral("taskAction"), QStringLiteral("TEXT"), false}};
}

QHash<qint64, DownloadScheduleInfo> DownloadsScheduleProvider::schedules()
{
    QHash<qint64, DownloadScheduleInfo> schedules;
    AppDbSelectResult result = selectAll();
    if (!result.ok)
        return schedules;
    while (result.query.next()) {
        const QJsonObject task = scheduleJsonObject(result.value(QStringLiteral("task")));
        DownloadScheduleInfo info;
        const QJsonObject data = task.value(QLatin1String("data")).toObject();
        info.startTime = data.value(QLatin1String("startTime")).toInt();
        info.endTime = data.value(QLatin1String("endTime")).toInt();
        const QJsonObject days = data.value(QLatin1String("daysEnabled")).toObject();
        // The day keys are the texts "1" to "7". With "1" and "7" true the mask is 1 | 64 = 65.
        for (int day = 1; day <= 7; ++day) {
            if (days.value(QString::number(day)).toBool())
                info.daysEnabled |= 1 << (day - 1);
        }
        const QJsonObject action = scheduleJsonObject(result.value(QStringLiteral("taskAction")));
        if (action.value(QLatin1String("actionString")).toString() !=
            QLatin1String("ScheduledTaskActionStartStopDownload"))
            continue;
        // An id of -1 is skipped. Of two rows for one download, the one read last stays.
        const int downloadId = action.value(QLatin1String("data")).toObject().value(QLatin1String("downloadId")).toInt();
        if (downloadId != -1)
            schedules.insert(qint64(downloadId), info);
    }
    return schedules;
}
