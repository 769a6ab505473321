#pragma once

#include <QString>

// A lock on a download that lasts across restarts.
struct DownloadLockRecord
{
    qint64 lockId = -1;
    qint64 downloadId = -1;
    QString reason;

    bool operator==(const DownloadLockRecord&) const = default;
};
