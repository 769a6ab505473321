#pragma once

#include <QDateTime>

// Where a download stands in the automatic-retry cycle.
struct DownloadAutoRetryState
{
    bool scheduled = false;
    int retryCount = 0;
    QDateTime retryTime;
    qint64 bytesDownloaded = 0; // when retryCount was last reset

    bool operator==(const DownloadAutoRetryState&) const = default;
};
