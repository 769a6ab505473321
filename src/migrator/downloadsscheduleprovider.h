#pragma once

#include <QHash>

#include "appdbprovider.h"

struct DownloadScheduleInfo
{
    // Milliseconds since midnight.
    qint32 startTime = 0;
    qint32 endTime = 0;
    // Bit i-1 for day i, 1 to 7.
    qint32 daysEnabled = 0;
};

// The previous version's schedules of downloads ("downloads_schedule"): JSON
// texts of a task and its action.
class DownloadsScheduleProvider : public AppDbProviderBasicImpl<DownloadsScheduleProvider>
{
public:
    using AppDbProviderBasicImpl::AppDbProviderBasicImpl;
    virtual ~DownloadsScheduleProvider() = default;
    static QString tableName() { return QStringLiteral("downloads_schedule"); }
    static QList<AppDbProviderColumn> columns();

    // Only rows whose action starts and stops a download.
    QHash<qint64, DownloadScheduleInfo> schedules();
};
